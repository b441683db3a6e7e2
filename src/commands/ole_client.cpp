/*
 * Drives one automation object through platform::CurrentAutomation, keeping it in the shared
 * OleClient state. OleCommand splits the line with ParseOleCommand, and INIT must succeed before
 * the other verbs have an object. GET, a set and a call all go through OnMember. OnMember uses
 * ResolvePath to walk the dotted path from the stored object by property gets, invokes the last
 * member, and then releases every object it reached. TERM releases the object and uninitializes
 * automation.
 */
#include "commands/ole_client.h"

#include "commands/outside_services.h"
#include "console/system_services.h"
#include "ui/message_box.h"

namespace commands {

// Active is true only from a successful INIT until TERM.
OleClientState OleClient;

void ResetOleClient() {
    // Resets the fields only; no object is released and automation is not uninitialized.
    OleClient = OleClientState{};
}

namespace {

using platform::AutomationValue;
using platform::InvokeKind;

// Only ASCII a to z change; every other code unit is kept.
std::u16string Upper(std::u16string_view text) {
    std::u16string u(text);
    for (char16_t& c : u)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return u;
}

bool IsBlank(char16_t c) {
    // Any code unit up to a space counts, so Trim also drops controls; SkipBlanks drops only
    // spaces.
    return c <= u' ';
}

std::u16string_view Trim(std::u16string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

std::u16string_view SkipBlanks(std::u16string_view t) {
    while (!t.empty() && t.front() == u' ') t.remove_prefix(1);
    return t;
}

void Say(std::u16string_view text) {
    ui::LangMessageBoxShort(console::AnsiFromWide(text));
}

// The object that owns the path's last member, and that member. Objects
// reached on the way are released by the caller through `held`.
bool ResolvePath(std::u16string_view path, uint64_t& owner, std::u16string& member,
                 std::vector<uint64_t>& held) {
    if (OleClient.Object == 0) return false;
    const std::vector<std::u16string> parts = OlePathComponents(path);
    // The first part must equal AppName. After INIT Sheets.App, the path "Sheets.Book.Title" gives
    // SHEETS, BOOK and TITLE: BOOK is read from the object, and TITLE is the member.
    if (parts.size() < 2 || parts[0] != OleClient.AppName) return false;
    auto& automation = platform::CurrentAutomation();
    owner = OleClient.Object;
    // Every middle part is a property get on the current owner and must yield a nonzero object,
    // which becomes the next owner.
    for (size_t k = 1; k + 1 < parts.size(); ++k) {
        const std::u16string& part = parts[k];
        std::vector<AutomationValue> args;
        // A part such as ITEM("x") is read as the name ITEM with one text argument x; the closing
        // parenthesis and the surrounding quotes are removed.
        const size_t open = part.find(u'(');
        std::u16string name = part.substr(0, open);
        if (open != std::u16string::npos) {
            std::u16string_view arg = std::u16string_view(part).substr(open + 1);
            if (!arg.empty() && arg.back() == u')') arg.remove_suffix(1);
            if (arg.size() >= 2 && arg.front() == u'"' && arg.back() == u'"')
                arg = arg.substr(1, arg.size() - 2);
            AutomationValue v;
            v.Type = AutomationValue::Kind::Text;
            v.Text = arg;
            args.push_back(v);
        }
        AutomationValue next;
        if (!automation.Invoke(owner, name, InvokeKind::PropertyGet, args, next) ||
            next.Type != AutomationValue::Kind::Object || next.Object == 0) {
            // A failed step releases any object it returned. Objects reached before it stay in
            // held for the caller.
            if (next.Object != 0) automation.Release(next.Object);
            return false;
        }
        held.push_back(next.Object);
        owner = next.Object;
    }
    // The member keeps the upper-casing from OlePathComponents and any argument text as written.
    member = parts.back();
    return true;
}

// Runs one member operation and lets go of every object reached on the way.
bool OnMember(std::u16string_view path, InvokeKind kind, const std::vector<AutomationValue>& args,
              AutomationValue& result) {
    auto& automation = platform::CurrentAutomation();
    std::vector<uint64_t> held;
    uint64_t owner = 0;
    std::u16string member;
    // Invoke runs only when the path resolved.
    bool ok = ResolvePath(path, owner, member, held) &&
              automation.Invoke(owner, member, kind, args, result);
    // Released innermost first, whether or not the operation succeeded.
    for (auto it = held.rbegin(); it != held.rend(); ++it) automation.Release(*it);
    if (result.Type == AutomationValue::Kind::Object && result.Object != 0) {
        // An object read as a property has no text form for the host.
        automation.Release(result.Object);
        result.Object = 0;
        // An object result is always released. For a get that makes the command fail; for a put or
        // a method call it is ignored.
        ok = ok && kind != InvokeKind::PropertyGet;
    }
    return ok;
}

bool InitObject(std::u16string_view progId) {
    auto& automation = platform::CurrentAutomation();
    if (OleClient.Active) {
        Say(u"An OLE instance already initialized");
        return false;
    }
    // The check sees at most 255 code units of the ProgID; Create is given the whole ProgID.
    if (!automation.ProgIdRegistered(progId.substr(0, 255))) {
        Say(u"OLE application not present: " + std::u16string(progId));
        return false;
    }
    if (!automation.Initialize()) {
        Say(u"Ole initialize failed");
        return false;
    }
    const uint64_t object = automation.Create(progId);
    if (object == 0) {
        // Undoes the Initialize above, so a failed INIT leaves nothing set up.
        automation.Uninitialize();
        Say(u"Ole create failed");
        return false;
    }
    // The part before the first dot, upper-cased: "Sheets.App" gives "SHEETS"; a ProgID without a
    // dot is used whole.
    OleClient.AppName = Upper(progId.substr(0, progId.find(u'.')));
    OleClient.Object = object;
    OleClient.Active = true;
    return true;
}

bool TermObject() {
    // COM is left alone unless this client started it.
    if (!OleClient.Active) return true;
    auto& automation = platform::CurrentAutomation();
    // Release, then reset, then Uninitialize, the reverse of InitObject's order.
    if (OleClient.Object != 0) automation.Release(OleClient.Object);
    OleClient = OleClientState{};
    automation.Uninitialize();
    return true;
}

}  // namespace

OleParsed ParseOleCommand(std::u16string_view line) {
    line = Trim(line);
    const std::u16string upper = Upper(line);
    // The verb must start at index 4, just after "OLE ", in any case. For example, "ole get X.Y"
    // has GET at 4.
    auto startsAt5 = [&](std::u16string_view word) { return upper.find(word) == 4; };
    auto restFrom = [&](size_t position) {
        // The rest is taken from the original line, so its case is kept; an offset past the end
        // gives an empty rest.
        return std::u16string(SkipBlanks(position < line.size() ? line.substr(position) : u""));
    };
    OleParsed p;
    if (startsAt5(u"INIT")) {
        p.Verb = OleVerb::Init;
        p.Rest = restFrom(8);
    } else if (startsAt5(u"GET")) {
        p.Verb = OleVerb::Get;
        p.Rest = restFrom(7);
    } else if (startsAt5(u"TERM")) {
        p.Verb = OleVerb::Term;
    } else {
        // Any "=" on the line makes it a set; otherwise it is a call, with the rest from index 4.
        p.Verb = upper.find(u'=') == std::u16string::npos ? OleVerb::Call : OleVerb::Set;
        p.Rest = restFrom(4);
    }
    return p;
}

std::vector<std::u16string> OlePathComponents(std::u16string_view path) {
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && (path[i] == u' ' || path[i] == u'.')) ++i;
        if (i >= path.size()) break;
        std::u16string part;
        if (path[i] == u'"') {
            const size_t end = path.find(u'"', i + 1);
            // An unclosed quote runs to the end, because the npos count takes the rest of the
            // view.
            part = path.substr(i + 1, end == std::u16string_view::npos ? end : end - i - 1);
            i = end == std::u16string_view::npos ? path.size() : end + 1;
        } else {
            // A parenthesised argument may hold dots of its own.
            size_t end = i;
            int depth = 0;
            // Depth counts open parentheses, so App.Item("a.b").Name splits into APP, ITEM("a.b")
            // and NAME; a ")" at depth 0 is just kept.
            while (end < path.size() && (depth > 0 || path[end] != u'.')) {
                if (path[end] == u'(') ++depth;
                if (path[end] == u')' && depth > 0) --depth;
                ++end;
            }
            part = path.substr(i, end - i);
            i = end;
        }
        // The member name is looked up in upper case; an argument is data.
        const size_t open = part.find(u'(');
        // Quoted parts are upper-cased like the others, up to any "(".
        parts.push_back(Upper(std::u16string_view(part).substr(0, open)) +
                        (open == std::u16string::npos ? u"" : part.substr(open)));
    }
    return parts;
}

std::vector<std::u16string> OleArguments(std::u16string_view text) {
    std::vector<std::u16string> args;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ') ++i;
        if (i >= text.size()) break;
        size_t end;
        std::u16string_view token;
        if (text[i] == u'"') {
            end = text.find(u'"', i + 1);
            // For example, "a b" c gives the two arguments a b and c; "" gives one empty argument.
            token = text.substr(i + 1, end == std::u16string_view::npos ? end : end - i - 1);
            end = end == std::u16string_view::npos ? text.size() : end + 1;
        } else {
            end = text.find(u' ', i);
            if (end == std::u16string_view::npos) end = text.size();
            token = text.substr(i, end - i);
        }
        args.emplace_back(Trim(token));
        i = end;
    }
    return args;
}

bool OleCommand(std::u16string_view line, std::u16string& result) {
    // Cleared first, so every failure leaves the result empty.
    result.clear();
    const OleParsed p = ParseOleCommand(line);
    switch (p.Verb) {
        case OleVerb::Init:
            return InitObject(p.Rest);
        case OleVerb::Term:
            return TermObject();
        case OleVerb::Get: {
            AutomationValue value;
            if (!OnMember(p.Rest, InvokeKind::PropertyGet, {}, value)) return false;
            result = value.Type == AutomationValue::Kind::Boolean
                         ? std::u16string(value.Boolean ? u"True" : u"False")
                         : value.Text;
            return true;
        }
        case OleVerb::Set: {
            const size_t eq = p.Rest.find(u'=');
            // The path is before the first "=" and the value after it; TRUE or FALSE in any case
            // is sent as a Boolean, and everything else as text.
            const std::u16string_view path = Trim(std::u16string_view(p.Rest).substr(0, eq));
            const std::u16string_view text = Trim(std::u16string_view(p.Rest).substr(eq + 1));
            AutomationValue v;
            const std::u16string upper = Upper(text);
            if (upper == u"TRUE" || upper == u"FALSE") {
                v.Type = AutomationValue::Kind::Boolean;
                v.Boolean = upper == u"TRUE";
            } else {
                v.Type = AutomationValue::Kind::Text;
                v.Text = text;
            }
            AutomationValue ignored;
            return OnMember(path, InvokeKind::PropertyPut, {v}, ignored);
        }
        case OleVerb::Call: {
            // The path runs up to the first space; without one the method is called with no
            // arguments, and with one every argument is passed as text.
            const size_t blank = p.Rest.find(u' ');
            const std::u16string_view path = std::u16string_view(p.Rest).substr(0, blank);
            std::vector<AutomationValue> args;
            if (blank != std::u16string::npos)
                for (std::u16string& a : OleArguments(std::u16string_view(p.Rest).substr(blank))) {
                    AutomationValue v;
                    v.Type = AutomationValue::Kind::Text;
                    v.Text = std::move(a);
                    args.push_back(std::move(v));
                }
            AutomationValue ignored;
            return OnMember(path, InvokeKind::Method, args, ignored);
        }
    }
    // Each verb returns inside the switch, so this is reached only for a value outside the enum.
    return false;
}

}  // namespace commands
