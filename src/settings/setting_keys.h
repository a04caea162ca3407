// The one declaration of a settings section's keys. A section lists its keys once, in the order of the
// file, as the rows of an X-macro, and its load, its save and its accessors follow from that list:
//
//   KEY(GetName, SetName, rule, "Key", path)
//                                 a key with a static getter GetName() and a setter SetName(), both names
//                                 written out (a list of keys that only the file sets writes the getter's
//                                 alone: KEY(GetName, rule, "Key", path)); `path` is the member the value
//                                 is held in (`m_comment`, `m_filter->enabled`, `m_flags[3]`)
//   ROW(Reader(args), rule, "Key", path)
//                                 a key whose value the section hands out otherwise: the row names the
//                                 call that hands it out (a getter of the settings object or a function
//                                 of the settings, `GetSendMsg(MCALL_NEGATIVE_FUNDS)`), so that a search
//                                 for the key finds its reader; a call that does not compile with the
//                                 settings object's names fails the build
//   RUN(Name)                     a run of keys in the file's order that the section's own LoadName and
//                                 SaveName read and write: a companion section, or keys that are not one
//                                 value each
//
// The rule says how the value reads and writes (below). The load reads every row in the list's order,
// which is the order of the "value not read" notices; the save writes them in the same order, which is
// the order of the file's lines, since a save empties the section first.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/support/settings.h"

struct MCALL_SEND_OPTIONS;

namespace setting_keys {

// ----- the rules -----

// A flag: any non-zero integer, written "1" or "0"; `fallback` when the key is missing or unreadable.
struct Flag {
    explicit constexpr Flag(int fallback) : fallback(fallback) {}
    int fallback;
};
// An integer written "%d".
struct Int {
    explicit constexpr Int(int fallback) : fallback(fallback) {}
    // One below `lowest` takes the fallback, and is said as out of range.
    constexpr Int NotBelow(int lowest) const {
        Int rule = *this;
        rule.hasLowest = true;
        rule.lowest = lowest;
        return rule;
    }
    int fallback;
    bool hasLowest = false;
    int lowest = 0;
};
// A number with '.' as its decimal point, written with `decimals` decimals (read with `readDecimals`,
// which give the fallback's text in a notice).
struct Number {
    constexpr Number(double fallback, int decimals) : fallback(fallback), readDecimals(decimals), decimals(decimals) {}
    constexpr Number(double fallback, int readDecimals, int decimals)
        : fallback(fallback), readDecimals(readDecimals), decimals(decimals) {}
    // Without the key, what `fallbackOf` answers at the load.
    static constexpr Number Of(double (*fallbackOf)(), int decimals) {
        Number rule(0, decimals);
        rule.fallbackOf = fallbackOf;
        return rule;
    }
    // Without the key, the value of the number read just before it in the list.
    static constexpr Number OrAbove(int decimals) {
        Number rule(0, decimals);
        rule.orAbove = true;
        return rule;
    }
    // A value the field of the template that gives it would refuse (resources/number_fields.h) takes the
    // fallback and is said as out of range; the value an empty field gives stays.
    constexpr Number OfField(int templateId, int fieldId) const {
        Number rule = *this;
        rule.fieldTemplate = templateId;
        rule.field = fieldId;
        return rule;
    }
    double fallback;
    int readDecimals;
    int decimals;
    double (*fallbackOf)() = nullptr;
    bool orAbove = false;
    int fieldTemplate = 0;
    int field = 0;
};
// A number kept as text whose empty value means something of its own (main_section::ReadTextNumber):
// `missing` is the text of a missing key, `fallback` the value of an empty or unreadable one, said as
// `fallbackText`; written with `decimals` decimals.
struct TextNumber {
    constexpr TextNumber(const char* missing, double fallback, const char* fallbackText, int decimals)
        : missing(missing), fallback(fallback), fallbackText(fallbackText), decimals(decimals) {}
    // A value that is not set (kNotSetValue) written as the empty text.
    constexpr TextNumber EmptyWhenNotSet() const {
        TextNumber rule = *this;
        rule.emptyWhenNotSet = true;
        return rule;
    }
    // A value the field of the template that gives it would refuse takes the fallback and is said as out
    // of range, as Number::OfField.
    constexpr TextNumber OfField(int templateId, int fieldId) const {
        TextNumber rule = *this;
        rule.fieldTemplate = templateId;
        rule.field = fieldId;
        return rule;
    }
    const char* missing;
    double fallback;
    const char* fallbackText;
    int decimals;
    bool emptyWhenNotSet = false;
    int fieldTemplate = 0;
    int field = 0;
};
// A text read into 1023 characters (a longer one is cut and said); into a code's buffer it is cut to the
// buffer's room without a word.
struct Text {
    explicit constexpr Text(const char* fallback = "") : fallback(fallback) {}
    const char* fallback;
};
// A template file's path: absolute in memory, relative to the folder of the host's executable in the file;
// an empty one becomes `defaultName` in the templates folder when one is given.
struct TemplatePath {
    explicit constexpr TemplatePath(const char* defaultName = nullptr) : defaultName(defaultName) {}
    const char* defaultName;
};
// A file's path, absolute in memory and relative to the folder of the host's executable in the file, read
// within 1022 characters (a longer one is cut without a word); an empty one stays empty both ways.
struct Path {
    constexpr Path() = default;
};
// A template file's path as Path, where an empty text becomes `defaultName` in the templates folder, and
// with `staleRule` so does a text naming a file gone from the host's own folder (where older
// installations kept their templates).
struct BodyPath {
    constexpr BodyPath(const char* defaultName, bool staleRule) : defaultName(defaultName), staleRule(staleRule) {}
    const char* defaultName;
    bool staleRule;
};
// A kind's sending options (records/send_options.h): the row's key is its schedule flag, with the keys of
// its times and its subject.
struct Schedule {
    constexpr Schedule(const char* timesKey, const char* subjectKey) : timesKey(timesKey), subjectKey(subjectKey) {}
    const char* timesKey;
    const char* subjectKey;
};
// A list split at `separator` (items trimmed, empty ones skipped), each item at most `room` characters
// (-1: no limit), into a set or a list, and written joined by the separator; read from section
// "Vantrel2" without a length limit, an empty value taking `fallback` (none: the container stays as it
// was).
struct List {
    explicit constexpr List(int room, const char* fallback = nullptr, char separator = ',')
        : room(room), fallback(fallback), separator(separator) {}
    // Written with the items joined by `text` (", ") rather than by the separator alone.
    constexpr List JoinedBy(const char* text) const {
        List rule = *this;
        rule.joint = text;
        return rule;
    }
    int room;
    const char* fallback;
    char separator;
    const char* joint = nullptr;
};
// A set of short codes read as one text (within its 1023 characters) and refilled from it, each item at
// most `room` characters; written joined by ",".
struct CodeSet {
    constexpr CodeSet(int room, const char* fallback) : room(room), fallback(fallback) {}
    int room;
    const char* fallback;
};

// A code's fixed buffer as a row sees it.
struct BUFFER {
    char* text;
    size_t size;
};
template <class T>
T& Ref(T& value) {
    return value;
}
template <size_t N>
BUFFER Ref(char (&value)[N]) {
    return {value, N};
}

// ----- the rows -----

// How a row's value is held and read.
enum Form {
    kFlag,
    kFlagInt,  // a flag held in an int
    kInt,
    kNumber,
    kTextNumber,
    kText,
    kTemplatePath,
    kCode,  // a text in a fixed buffer
    kColumnPairs,
    kSet,
    kList,
    kCodeSet,
    kPath,
    kBodyPath,
    kSchedule,
    kRun
};

// What a row reads and writes by: its form, its key and its rule's values.
struct KEY_RULE {
    KEY_RULE(Form form, const char* key, Flag rule) : form(form), key(key), integer(rule.fallback) {}
    KEY_RULE(Form form, const char* key, Int rule)
        : form(form), key(key), integer(rule.fallback), hasLowest(rule.hasLowest), lowest(rule.lowest) {}
    KEY_RULE(Form form, const char* key, Number rule) : form(form), key(key), number(rule) {}
    KEY_RULE(Form form, const char* key, TextNumber rule) : form(form), key(key), textNumber(rule) {}
    KEY_RULE(Form form, const char* key, Text rule) : form(form), key(key), text(rule.fallback) {}
    KEY_RULE(Form form, const char* key, TemplatePath rule) : form(form), key(key), text(rule.defaultName) {}
    KEY_RULE(Form form, const char* key, List rule) : form(form), key(key), list(rule) {}
    KEY_RULE(Form form, const char* key, CodeSet rule) : form(form), key(key), codeSet(rule) {}
    KEY_RULE(Form form, const char* key, Path) : form(form), key(key) {}
    KEY_RULE(Form form, const char* key, BodyPath rule)
        : form(form), key(key), text(rule.defaultName), staleRule(rule.staleRule) {}
    KEY_RULE(Form form, const char* key, Schedule rule) : form(form), key(key), schedule(rule) {}
    explicit KEY_RULE(Form form) : form(form) {}

    Form form;
    const char* key = nullptr;
    int integer = 0;
    bool hasLowest = false;
    int lowest = 0;
    Number number = Number(0, 0);
    TextNumber textNumber = TextNumber("", 0, "", 0);
    const char* text = "";
    List list = List(0);
    CodeSet codeSet = CodeSet(0, "");
    bool staleRule = false;
    Schedule schedule = Schedule("", "");
};

// A row of a section's list: its rule and where the section holds the value (or the run's load and save).
template <class Section>
struct ROW : KEY_RULE {
    ROW(Flag rule, const char* key, bool& (*value)(Section&)) : KEY_RULE(kFlag, key, rule), flag(value) {}
    ROW(Flag rule, const char* key, int& (*value)(Section&)) : KEY_RULE(kFlagInt, key, rule), whole(value) {}
    ROW(Int rule, const char* key, int& (*value)(Section&)) : KEY_RULE(kInt, key, rule), whole(value) {}
    ROW(Number rule, const char* key, double& (*value)(Section&)) : KEY_RULE(kNumber, key, rule), numberValue(value) {}
    ROW(TextNumber rule, const char* key, double& (*value)(Section&))
        : KEY_RULE(kTextNumber, key, rule), numberValue(value) {}
    ROW(Text rule, const char* key, std::string& (*value)(Section&)) : KEY_RULE(kText, key, rule), textValue(value) {}
    ROW(TemplatePath rule, const char* key, std::string& (*value)(Section&))
        : KEY_RULE(kTemplatePath, key, rule), textValue(value) {}
    // A code's fixed buffer.
    ROW(Text rule, const char* key, BUFFER (*value)(Section&)) : KEY_RULE(kCode, key, rule), code(value) {}
    // Pairs of integers, "%d,%d" joined by ";" (ParseColumnPairs).
    ROW(Text rule, const char* key, std::vector<std::pair<int, int>>& (*value)(Section&))
        : KEY_RULE(kColumnPairs, key, rule), pairs(value) {}
    ROW(List rule, const char* key, std::set<std::string>& (*value)(Section&))
        : KEY_RULE(kSet, key, rule), set(value) {}
    ROW(List rule, const char* key, std::vector<std::string>& (*value)(Section&))
        : KEY_RULE(kList, key, rule), items(value) {}
    ROW(CodeSet rule, const char* key, std::set<std::string>& (*value)(Section&))
        : KEY_RULE(kCodeSet, key, rule), set(value) {}
    ROW(Path rule, const char* key, std::string& (*value)(Section&)) : KEY_RULE(kPath, key, rule), textValue(value) {}
    ROW(BodyPath rule, const char* key, std::string& (*value)(Section&))
        : KEY_RULE(kBodyPath, key, rule), textValue(value) {}
    ROW(Schedule rule, const char* key, MCALL_SEND_OPTIONS& (*value)(Section&))
        : KEY_RULE(kSchedule, key, rule), sendOptions(value) {}
    ROW(void (Section::*load)(const char* file), void (Section::*save)(const char* file))
        : KEY_RULE(kRun), load(load), save(save) {}

    bool& (*flag)(Section&) = nullptr;
    int& (*whole)(Section&) = nullptr;
    double& (*numberValue)(Section&) = nullptr;
    std::string& (*textValue)(Section&) = nullptr;
    BUFFER (*code)(Section&) = nullptr;
    std::set<std::string>& (*set)(Section&) = nullptr;
    std::vector<std::string>& (*items)(Section&) = nullptr;
    std::vector<std::pair<int, int>>& (*pairs)(Section&) = nullptr;
    MCALL_SEND_OPTIONS& (*sendOptions)(Section&) = nullptr;
    void (Section::*load)(const char* file) = nullptr;
    void (Section::*save)(const char* file) = nullptr;
};

// A value read from the file that the field of the template giving it would refuse (resources/
// number_fields.h) is said as out of range and `fallback` (told as `fallbackText`) is taken; the value
// an empty field gives stays, as do the module's "not set" and a default taken for a missing key.
double HeldToField(int templateId, int fieldId, const char* section, const char* key, const char* file, double read,
                   double fallback, const std::string& fallbackText);

// One row's read and write in `iniSection` of the file, `value` pointing at the held value of the row's
// form (a code's buffer, of `size` characters). `above` carries the number read last, for a row that
// falls back to it. Lists are read from section "Vantrel2" only. A BodyPath's default file is in
// `templatesFolder`, or without one in the settings' templates folder.
void ReadValue(const KEY_RULE& rule, const char* iniSection, const char* file, void* value, size_t size, double& above,
               const std::string* templatesFolder = nullptr);
void WriteValue(const KEY_RULE& rule, const char* iniSection, const char* file, const void* value);

template <class Section>
void* ValueOf(const ROW<Section>& row, Section& section, size_t& size) {
    size = 0;
    switch (row.form) {
        case kFlag: return &row.flag(section);
        case kFlagInt:
        case kInt: return &row.whole(section);
        case kNumber:
        case kTextNumber: return &row.numberValue(section);
        case kText:
        case kTemplatePath:
        case kPath:
        case kBodyPath: return &row.textValue(section);
        case kSchedule: return &row.sendOptions(section);
        case kCode: {
            const BUFFER buffer = row.code(section);
            size = buffer.size;
            return buffer.text;
        }
        case kSet:
        case kCodeSet: return &row.set(section);
        case kList: return &row.items(section);
        case kColumnPairs: return &row.pairs(section);
        case kRun: break;
    }
    return nullptr;
}

// Reads every row of the list in its order.
template <class Section>
void Load(const char* iniSection, const std::vector<ROW<Section>>& rows, Section& section, const char* file,
          const std::string* templatesFolder = nullptr) {
    double above = 0;
    for (const ROW<Section>& row : rows) {
        if (row.form == kRun) {
            (section.*row.load)(file);
            continue;
        }
        size_t size = 0;
        void* value = ValueOf(row, section, size);
        ReadValue(row, iniSection, file, value, size, above, templatesFolder);
    }
}

// Writes every row of the list in its order.
template <class Section>
void Save(const char* iniSection, const std::vector<ROW<Section>>& rows, Section& section, const char* file) {
    for (const ROW<Section>& row : rows) {
        if (row.form == kRun) {
            (section.*row.save)(file);
            continue;
        }
        size_t size = 0;
        WriteValue(row, iniSection, file, ValueOf(row, section, size));
    }
}

// The keys of the rows, in their order (a run's keys are its own).
template <class Section>
std::vector<const char*> KeysOf(const std::vector<ROW<Section>>& rows) {
    std::vector<const char*> keys;
    for (const ROW<Section>& row : rows) {
        if (row.form != kRun) keys.push_back(row.key);
    }
    return keys;
}

// ----- the accessors -----

// What a getter hands out of a held value: a text as its characters, a container by reference.
inline bool Shown(bool value) { return value; }
inline int Shown(int value) { return value; }
inline double Shown(double value) { return value; }
inline const char* Shown(const std::string& value) { return value.c_str(); }
inline const char* Shown(const char* value) { return value; }
inline const std::set<std::string>& Shown(const std::set<std::string>& value) { return value; }
inline const std::vector<std::string>& Shown(const std::vector<std::string>& value) { return value; }
inline const std::vector<std::pair<int, int>>& Shown(const std::vector<std::pair<int, int>>& value) { return value; }

// The one object's value at `value`, or without one the empty value of its type.
template <class Section, class Value>
decltype(auto) Get(const Section* one, Value value) {
    using Held = std::remove_cv_t<std::remove_reference_t<decltype(value(*one))>>;
    return one ? Shown(value(*one)) : Shown(EmptyValue<Held>());
}

// What a setter takes for a held value of type T: a number by value, a text as its characters, any other
// value by reference.
template <class T>
struct TAKES {
    using Type = std::conditional_t<std::is_arithmetic<T>::value, T, const T&>;
};
template <>
struct TAKES<std::string> {
    using Type = const char*;
};
template <>
struct TAKES<char*> {
    using Type = const char*;
};
template <class T>
using In = typename TAKES<std::decay_t<T>>::Type;

template <class T>
void Put(T& target, const T& value) {
    target = value;
}
inline void Put(std::string& target, const char* value) { target = value ? value : ""; }
void PutCode(char* target, size_t size, const char* value);
template <size_t N>
void Put(char (&target)[N], const char* value) {
    PutCode(target, N, value);
}

}  // namespace setting_keys

// The rows of a section's list inside its class, after its members; the class names itself `KeySection`
// and defines `One()`, the one settings object's section (null while there is none). A KEY row writes out
// the names of its static getter and its setter, so that a search for either finds the row that makes it:
// VANTREL_KEY_ACCESSORS gives the getter and an instance setter, VANTREL_KEY_STATIC_ACCESSORS a setter
// that acts on the one object; a list of keys that only the file sets names the getter alone
// (VANTREL_KEY_GETTER).
#define VANTREL_KEY_GETTER(Getter, rule, key, path) \
    static decltype(auto) Getter() { \
        return setting_keys::Get(static_cast<const KeySection*>(One()), \
                                 [](const KeySection& s) -> decltype(auto) { return (s.path); }); \
    }
#define VANTREL_KEY_ACCESSORS(Getter, Setter, rule, key, path) \
    VANTREL_KEY_GETTER(Getter, rule, key, path) \
    void Setter(setting_keys::In<decltype(std::declval<KeySection&>().path)> value) { setting_keys::Put(path, value); }
#define VANTREL_KEY_STATIC_ACCESSORS(Getter, Setter, rule, key, path) \
    VANTREL_KEY_GETTER(Getter, rule, key, path) \
    static void Setter(setting_keys::In<decltype(std::declval<KeySection&>().path)> value) { \
        if (KeySection* one = One()) setting_keys::Put(one->path, value); \
    }
#define VANTREL_KEY_NONE(...)
// A run's load and save, declared in the class.
#define VANTREL_KEY_RUN_DECLARED(Name) \
    void Load##Name(const char* file); \
    void Save##Name(const char* file);

// The rows of the list as a section's table, in a member function of the section (where `KeySection` is
// known).
#define VANTREL_ROW_ROW(reader, rule, key, path) \
    setting_keys::ROW<KeySection>(setting_keys::rule, key, \
                                  [](KeySection& s) -> decltype(auto) { return setting_keys::Ref(s.path); }),
#define VANTREL_KEY_ROW(Getter, Setter, rule, key, path) VANTREL_ROW_ROW(Getter, rule, key, path)
#define VANTREL_GETTER_ROW(Getter, rule, key, path) VANTREL_ROW_ROW(Getter, rule, key, path)
#define VANTREL_RUN_ROW(Name) setting_keys::ROW<KeySection>(&KeySection::Load##Name, &KeySection::Save##Name),
// A ROW's reader as a call within the settings object (its members and the settings' functions), which
// the build checks and never makes.
#define VANTREL_ROW_READER(reader, rule, key, path) static_cast<void>(reader);
// The body of a section's function that hands out the table of a list, made once; of a list of keys that
// only the file sets, VANTREL_GETTER_TABLE. The list's readers are checked in a class of its own.
#define VANTREL_ROWS_TABLE(LIST, KEY_ROW) \
    struct ListReaders : CVantrel_Settings { \
        void Named() { LIST(VANTREL_KEY_NONE, VANTREL_ROW_READER, VANTREL_KEY_NONE) } \
    }; \
    static const std::vector<setting_keys::ROW<KeySection>> rows = {LIST(KEY_ROW, VANTREL_ROW_ROW, VANTREL_RUN_ROW)}; \
    return rows
#define VANTREL_KEY_TABLE(LIST) VANTREL_ROWS_TABLE(LIST, VANTREL_KEY_ROW)
#define VANTREL_GETTER_TABLE(LIST) VANTREL_ROWS_TABLE(LIST, VANTREL_GETTER_ROW)
