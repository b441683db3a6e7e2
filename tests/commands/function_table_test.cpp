/*
 * Tests the command function table and its lookup: how the table is laid out, that each name finds
 * its own entry and runs under its code, the rule for abbreviations, and the codes, synonyms and
 * upper-case flags it holds. ExpectedLookup restates the lookup rule as a linear scan, and the
 * abbreviation test checks LookupFunction against it for every beginning of every name and a set
 * of odd words. The execution test resets the interpreter and the handlers, then runs every
 * command from a scratch current folder that it removes afterwards.
 */
#include "commands/function_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/command_handlers.h"
#include "commands/interpreter.h"

namespace commands {
namespace {

// What the lookup must amount to: the name itself, else the only name that
// begins with the word.
int ExpectedLookup(const std::string& word) {
    // An empty word matches nothing, even though every name begins with it.
    if (word.empty()) return NoFunction;
    int match = NoFunction;
    int count = 0;
    // Only entries 1 to FunctionCount are scanned, so the guard entries at 0 and FunctionCount + 1
    // never match.
    for (int k = 1; k <= FunctionCount; ++k) {
        // An exact name wins at once even when longer names begin with it: "E" finds E, though END
        // also starts with "E".
        if (FunctionTable[k].Name == word) return k;
        if (FunctionTable[k].Name.starts_with(word)) {
            match = k;
            ++count;
        }
    }
    // A beginning counts only when it is unique: "WRITEL" begins both WRITELINE and WRITELN, so it
    // gives NoFunction.
    return count == 1 ? match : NoFunction;
}

TEST(FunctionTable, HoldsTheNamesInByteOrderBetweenGuards) {
    // The size includes the two guard entries as well as the names.
    EXPECT_EQ(FunctionTable.size(), 279u);
    EXPECT_EQ(FunctionTable[0].Name, "");
    // The loop below also covers both guards, so the empty name must sort first and this run of
    // tildes must sort after every name.
    EXPECT_EQ(FunctionTable[FunctionCount + 1].Name, "~~~~~~~~~~~~~");
    for (std::size_t k = 1; k < FunctionTable.size(); ++k) {
        const std::string before(FunctionTable[k - 1].Name);
        const std::string name(FunctionTable[k].Name);
        // memcmp order, shorter first on a common beginning.
        const int byBytes =
            std::memcmp(before.data(), name.data(), std::min(before.size(), name.size()));
        // The order is strict, so two equal neighbours fail and no name can appear twice.
        EXPECT_TRUE(byBytes < 0 || (byBytes == 0 && before.size() < name.size()))
            << before << " / " << name;
    }
}

TEST(FunctionTable, EveryNameFindsItsOwnEntryAndCode) {
    ResetInterpreter();
    ResetCommandHandlers();
    // Every command runs once with the argument "x": what some of them make
    // (a folder, a settings file) goes into a folder of the test's own.
    const std::filesystem::path before = std::filesystem::current_path();
    // The process id in the folder name keeps parallel runs of the test apart.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("vz_function_table_" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);
    for (int k = 1; k <= FunctionCount; ++k) {
        const std::string name(FunctionTable[k].Name);
        // Looking up a full name must return its own index, not a longer name that starts with it.
        EXPECT_EQ(LookupFunction(name), k) << name;
        ExecuteFunction(name);
        EXPECT_EQ(Interpreter.CurrentFunction, FunctionTable[k].Code) << name;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        // The lower-case name followed by an argument must still be recognised as a command; only
        // FunctionUnknown is ruled out, since the command itself may reject "x".
        EXPECT_NE(ExecuteFunction(lower + " x"), FunctionUnknown) << lower;
        EXPECT_EQ(Interpreter.CurrentFunction, FunctionTable[k].Code) << lower;
    }
    // The old folder is restored first, because the scratch folder is still the current one until
    // then.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(scratch);
}

TEST(FunctionTable, LookupAcceptsExactlyTheNamesAndTheirUniqueBeginnings) {
    std::set<std::string> words;
    for (int k = 1; k <= FunctionCount; ++k) {
        const std::string name(FunctionTable[k].Name);
        for (std::size_t n = 1; n <= name.size(); ++n) words.insert(name.substr(0, n));
        // Each name extended by one letter, a slash or the byte 0xE9 is added; ExpectedLookup
        // decides whether another name still begins with it.
        words.insert(name + "X");
        words.insert(name + "/");
        words.insert(name + std::string(1, '\xE9'));
    }
    // These also cover the guard names, one tilde more than the closing guard, and bytes just
    // before and after the capital letters.
    for (const char* other : {"", "ZZZ", "~", "~~~~~~~~~~~~~", "~~~~~~~~~~~~~~", "\x01", "0", "6",
                              "@", "[", "\xFF", "A\xFF", "_", "-", "/S"})
        words.insert(other);
    for (const std::string& word : words)
        EXPECT_EQ(LookupFunction(word), ExpectedLookup(word)) << word;
}

TEST(FunctionTable, CodesSynonymsAndUpperCaseFlags) {
    std::map<int32_t, std::vector<std::string>> byCode;
    int keptAsTyped = 0;
    for (int k = 1; k <= FunctionCount; ++k) {
        byCode[FunctionTable[k].Code].emplace_back(FunctionTable[k].Name);
        if (!FunctionTable[k].UpperCaseArgs) ++keptAsTyped;
    }
    // UpperCaseArgs is clear on 92 entries, whose arguments are kept as typed.
    EXPECT_EQ(keptAsTyped, 92);

    std::set<int32_t> unused;
    for (int32_t code = 1; code <= LastFunctionCode; ++code)
        if (!byCode.contains(code)) unused.insert(code);
    // These codes between 1 and LastFunctionCode belong to no name.
    EXPECT_EQ(unused, (std::set<int32_t>{44, 138, 139, 213, 214, 216, 218, 238}));

    std::vector<std::vector<std::string>> shared;
    for (const auto& [code, names] : byCode)
        if (names.size() > 1) shared.push_back(names);
    // The map is ordered by code, so the groups come in code order, and within a group the names
    // keep table order.
    EXPECT_EQ(shared, (std::vector<std::vector<std::string>>{{"E", "END"},
                                                             {"CD", "LOG"},
                                                             {"REC", "RECEIVE"},
                                                             {"PRINTLINE", "PRINTLN"},
                                                             {"WRITELINE", "WRITELN"},
                                                             {"RZ", "ZRECEIVE"},
                                                             {"SZ", "ZSEND"}}));

    // These named codes must keep their numbers.
    EXPECT_EQ(FunctionCodeCalc, 4);
    EXPECT_EQ(FunctionCodeReset, 111);
    EXPECT_EQ(FunctionCodeWaitFor, 115);
    EXPECT_EQ(FunctionCodeWf, 116);
}

}  // namespace
}  // namespace commands
