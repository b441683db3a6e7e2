// Every URL read of the composed program (a background picture, COPY,
// PLAYSOUND, PLAYMEDIA, the settings file) against a server that never
// finishes, through a library that, like the system's, hears nothing of the
// stop: Esc, Alt-A, the progress window's Cancel and the read's bound each
// end the read, the user is told once, and nothing the read would have
// changed has changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../ftp/inert_internet_library.h"
#include "command_test_fixture.h"
#include "commands/media_player.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "console/key_queue.h"
#include "ftp/file_url_stream.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/internet_library.h"
#include "outside_fakes.h"
#include "printing/pictures/background_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The server: a URL whose name holds "slow-open" is never answered; any other
// sends its first bytes and then nothing more. A call in the library returns
// only when the test lets the server go, or on its own after a minute.
std::atomic<bool> serverGone{false};
std::atomic<int> callsInside{0};

void HoldCall() {
    ++callsInside;
    const auto end = Clock::now() + std::chrono::minutes(1);
    while (!serverGone && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --callsInside;
}

bool StalledServer(ftp::InternetFunctions& t) {
    ftp_test::FillInertInternetLibrary(t);
    t.InternetOpen = [](const char*, uint32_t, const char*, const char*, uint32_t) {
        return ftp::InetHandle(1);
    };
    // Each URL has a handle of its own, whose first read brings two bytes.
    t.InternetOpenUrl = [](ftp::InetHandle, const char* url, const char*, uint32_t, uint32_t,
                           uintptr_t) {
        static std::atomic<ftp::InetHandle> next{1};
        if (std::strstr(url, "slow-open") != nullptr) HoldCall();
        return ++next;
    };
    t.InternetReadFile = [](ftp::InetHandle h, void* buffer, uint32_t count, uint32_t* read) {
        static std::mutex lock;
        static std::set<ftp::InetHandle> served;
        bool first = false;
        {
            const std::lock_guard<std::mutex> hold(lock);
            first = served.insert(h).second;
        }
        if (first && count >= 2) {
            std::memcpy(buffer, "BM", 2);
            *read = 2;
            return true;
        }
        HoldCall();
        *read = 0;
        return false;
    };
    return true;
}

class UrlReadStop : public command_test::ComposedCommandsInFolder {
  protected:
    void SetUp() override {
        ComposedCommandsInFolder::SetUp();
        serverGone = false;
        ftp::SetInternetLibraryLoader(StalledServer);
        // A picture shown before: a 2 x 1 packed picture, 24 bits.
        std::vector<uint8_t> bmp(40 + 8, 0);
        bmp[0] = 40, bmp[4] = 2, bmp[8] = 1, bmp[12] = 1, bmp[14] = 24;
        picture = folder + "/shown.bmp";
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    void TearDown() override {
        serverGone = true;
        while (callsInside > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ftp::UrlReadBound = std::chrono::minutes(5);
        ftp::FtpHost.OpenProgressWindow = [] {};
        ftp::UnloadWinInet();
        ftp::SetInternetLibraryLoader(nullptr);
        printing::ResetBackgroundPicture();
        commands::ResetSettingsFileState();
        commands::ResetMediaPlayer();
        commands::ResetSettingsToDefaults();
        ComposedCommandsInFolder::TearDown();
    }

  public:
    std::string Folder() const { return folder; }
    std::string picture;
};

// One way to stop a read: what it does before the read starts.
struct StopWay {
    const char* Name;
    std::function<void()> Arm;
    const char* Message;  // the first words of what the user is told
    // An abort key stops the URL reads after it in the same pass, until the
    // main loop goes idle.
    bool StopsThePass;
};

const std::vector<StopWay>& StopWays() {
    static const std::vector<StopWay> ways = {
        {"Esc", [] { console::PutKeyEntry(27); }, "URL READ CANCELLED: ", true},
        // Alt-A as its raw queue word.
        {"Alt-A", [] { console::PutKeyEntry(0x1E00); }, "URL READ CANCELLED: ", true},
        // The window's Cancel, clicked as soon as the window is there.
        {"Cancel",
         [] { ftp::FtpHost.OpenProgressWindow = [] { ftp::FileXferProgress.Cancel = true; }; },
         "URL READ CANCELLED: ", false},
        {"the bound", [] { ftp::UrlReadBound = std::chrono::milliseconds(300); },
         "URL READ TIMED OUT: ", false},
    };
    return ways;
}

// One URL read of the program and what must be as it was after its stop.
struct ReadRoad {
    const char* Name;
    std::function<void(UrlReadStop&)> Prepare;
    std::function<void()> Read;
    std::function<void(UrlReadStop&)> Check;
    bool Command = true;  // run as a command, which succeeds or fails
};

TEST_F(UrlReadStop, EveryReadEndsAtTheStopAndChangesNothing) {
    outside_test::FakeMedia media;
    media.TempFolder = folder;
    std::array<uint8_t, sizeof(commands::SettingsRecord)> settingsBefore{};
    const std::vector<ReadRoad> roads = {
        {"BMP",
         [](UrlReadStop& t) {
             ASSERT_EQ(commands::ExecuteFunction("BMP " + t.picture), 0u);
             ASSERT_TRUE(printing::BackgroundPictureLoaded());
         },
         [] { commands::ExecuteFunction("BMP http://user:secret@h/x/pic.bmp CELL 1 1 10 5"); },
         [](UrlReadStop& t) {
             EXPECT_TRUE(printing::BackgroundPictureLoaded());
             EXPECT_EQ(commands::Settings.BmpFileName.View(), t.picture);
             EXPECT_EQ(commands::Settings.BmpMode, 0);
         }},
        {"BMP, stopped while the server has not answered", [](UrlReadStop& t) {
             ASSERT_EQ(commands::ExecuteFunction("BMP " + t.picture), 0u);
         },
         [] { commands::ExecuteFunction("BMP http://h/slow-open.bmp"); },
         [](UrlReadStop& t) {
             EXPECT_TRUE(printing::BackgroundPictureLoaded());
             EXPECT_EQ(commands::Settings.BmpFileName.View(), t.picture);
         }},
        {"COPY",
         [](UrlReadStop& t) { std::ofstream(t.Folder() + "/KEPT.TXT") << "old"; },
         [] { commands::ExecuteFunction("COPY http://h/x/new.txt KEPT.TXT"); },
         [](UrlReadStop& t) {
             std::ifstream in(t.Folder() + "/KEPT.TXT");
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
             // Nothing of the copy beside it.
             for (const auto& entry : std::filesystem::directory_iterator(t.Folder())) {
                 const std::string name = entry.path().filename().string();
                 EXPECT_TRUE(name == "KEPT.TXT" || name == "shown.bmp" ||
                             name.rfind(".avi") == name.size() - 4)
                     << name;
             }
         }},
        {"PLAYSOUND", [](UrlReadStop&) {},
         [] { commands::ExecuteFunction("PLAYSOUND http://h/x/ring.wav"); },
         [&media](UrlReadStop&) { EXPECT_TRUE(media.PlayedImages.empty()); }},
        {"PLAYMEDIA",
         [&media](UrlReadStop&) {
             ASSERT_TRUE(
                 commands::PlayMedia("clip.avi", commands::NoPlacement, 0, 0, 0, false));
             media.Commands.clear();
         },
         [] { commands::PlayMedia("http://h/x/film.avi", commands::NoPlacement, 0, 0, 0, false); },
         [&media](UrlReadStop& t) {
             // What played plays on, unless the key was Alt-A, which closes it
             // by itself.
             for (const std::string& command : media.Commands)
                 EXPECT_EQ(command, "close mysound");
             EXPECT_EQ(commands::MediaPlayer.MediaOpen, media.Commands.empty());
             // What there was of the download went (the fake only notes it).
             for (const auto& entry : std::filesystem::directory_iterator(t.Folder())) {
                 const std::string name = entry.path().string();
                 if (name.size() > 4 && name.compare(name.size() - 4, 4, ".avi") == 0)
                     EXPECT_NE(std::find(media.Deleted.begin(), media.Deleted.end(), name),
                               media.Deleted.end())
                         << name;
             }
         },
         false},
        {"the settings file",
         [&settingsBefore](UrlReadStop&) {
             commands::SettingsFile.SettingsFileName = "http://h/x/wendrosta.def";
             std::memcpy(settingsBefore.data(), &commands::Settings, settingsBefore.size());
         },
         [] { commands::LoadSettingsFile(); },
         [&settingsBefore](UrlReadStop&) {
             EXPECT_EQ(std::memcmp(settingsBefore.data(), &commands::Settings,
                                   settingsBefore.size()),
                       0);
             EXPECT_FALSE(commands::SettingsFile.SettingsLoaded);
             EXPECT_EQ(commands::SettingsFile.SettingsSource, commands::kSettingsSourceOpenFailed);
         },
         false},
    };
    for (const StopWay& way : StopWays()) {
        for (const ReadRoad& road : roads) {
            SCOPED_TRACE(std::string(road.Name) + ", stopped by " + way.Name);
            road.Prepare(*this);
            command_test::Messages.clear();
            emulation::Keyboard.AbortRequested = false;
            way.Arm();
            const auto start = Clock::now();
            road.Read();
            // The server holds every call for a minute: the read ended at the
            // stop, or the call would still be waiting.
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
            // A command the user cancelled has not failed: the command line
            // would tell a failure in a box of its own after the message.
            if (road.Command && std::string(way.Message) == "URL READ CANCELLED: ")
                EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
            ASSERT_EQ(command_test::Messages.size(), 1u);
            EXPECT_EQ(command_test::Messages[0].rfind(way.Message, 0), 0u) << command_test::Messages[0];
            EXPECT_EQ(command_test::Messages[0].find("secret"), std::string::npos);
            road.Check(*this);
            EXPECT_EQ(emulation::Keyboard.AbortRequested, way.StopsThePass);
            if (way.StopsThePass) {
                command_test::Messages.clear();
                road.Read();
                EXPECT_TRUE(command_test::Messages.empty()) << command_test::Messages[0];
                road.Check(*this);
                emulation::Keyboard.AbortRequested = false;  // as the idle main loop does
            }
            ftp::UrlReadBound = std::chrono::minutes(5);
            ftp::FtpHost.OpenProgressWindow = [] {};
        }
    }
}

}  // namespace
