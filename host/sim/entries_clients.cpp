// Entries of the terminal's clients and lists: client names and codes, limit kinds, tags, rights,
// name lists, index sets and the clients of the current table.
//
// Name lists, index-set entries and client selections are terminal memory (HostSim::Alloc), so a
// test sees through LiveHostBlocks whether the module gave them back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hostsim.h"

using namespace hostsim;

namespace {

// Stands in for the terminal's entries on clients, rights, name lists, index sets and position
// tags. An entry typically records its call with the arguments as text, then answers from
// Market(), which holds the data, or from Sim().Script(), which holds the outcomes a test chose.
// Memory handed to the module is laid out as a single block, so one free call releases a whole
// list or selection, and an index set owns its own array. InstallClientEntries puts the functions
// into the host table, and nothing here is reached by the module before that.
std::string Pointer(const void* p) {
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

// A code the terminal does not have is no answer at all.
bool CopyCode(const std::string& code, char* buffer, int size) { return !code.empty() && CopyText(code, buffer, size); }

const SimClient* ClientByCode(const char* code) { return Market().FindClientByCode(Str(code)); }

// Replaces the set's array with a fresh copy. The old array is freed first, so the set must have
// been initialised, and the new entries must come from a separate vector, never from the set's own
// memory. An empty list leaves a null array and count 0 without allocating.
void SetEntries(HOST_INDEX_SET* set, const std::vector<int>& entries) {
    Sim().Free(set->entries);
    set->entries = nullptr;
    set->count = 0;
    if (entries.empty()) return;
    set->entries = static_cast<int32_t*>(Sim().Alloc(static_cast<uint32_t>(entries.size() * sizeof(int32_t))));
    for (size_t i = 0; i < entries.size(); ++i) set->entries[i] = entries[i];
    set->count = static_cast<int32_t>(entries.size());
}

// A copy of the entries that stays valid when the set's array is freed. A null set, a null array
// or a count of 0 or less gives an empty list.
std::vector<int> EntriesOf(const HOST_INDEX_SET* set) {
    std::vector<int> entries;
    for (int i = 0; set && set->entries && i < set->count; ++i) entries.push_back(set->entries[i]);
    return entries;
}

int Entry50_EditIndexSet(HWND owner, const char* caption, const HOST_NAME_LIST* list, HOST_INDEX_SET* set) {
    SIM_RECORD(host_entry::EditIndexSet, Text(caption) + "|" + Pointer(list) + "|" + Pointer(set));
    const HostScript::IndexSetEdit& edit = Sim().Script().indexSetEdit;
    // A dialog that the script does not confirm leaves the set exactly as it was and answers 0.
    if (!edit.confirm || !set) return 0;
    SetEntries(set, edit.entries);
    set->invert = edit.invert;
    set->prefix = edit.prefix;
    return 1;
}

int Entry53_GetIndexSetCount(const HOST_INDEX_SET* set) {
    SIM_RECORD(host_entry::GetIndexSetCount, Pointer(set));
    return set ? set->count : 0;
}

void Entry54_ClearIndexSet(HOST_INDEX_SET* set) {
    SIM_RECORD(host_entry::ClearIndexSet, Pointer(set));
    if (!set) return;
    // Frees the array but not the set itself, which belongs to the caller and can be filled again.
    SetEntries(set, {});
    set->invert = 0;
    set->prefix = 0;
}

void Entry55_CopyIndexSet(HOST_INDEX_SET* destination, const HOST_INDEX_SET* source) {
    SIM_RECORD(host_entry::CopyIndexSet, Pointer(destination) + "|" + Pointer(source));
    if (!destination || !source || destination == source) return;
    // The destination gets its own array. If both sets pointed to one array, clearing the first
    // would leave the second with freed memory.
    SetEntries(destination, EntriesOf(source));
    destination->invert = source->invert;
    destination->prefix = source->prefix;
}

int Entry136_GetRightsFlags(int* limited, int* full, int) {
    SIM_RECORD(host_entry::GetRightsFlags, "");
    // Either output may be null; the answer is 1 in any case.
    if (limited) *limited = Market().rightsLimited;
    if (full) *full = Market().rightsFull;
    return 1;
}

int Entry137_IsItemAllowed(const char* name, int kind, int) {
    SIM_RECORD(host_entry::IsItemAllowed, Text(name) + "|" + std::to_string(kind));
    return Market().IsItemAllowed(Str(name), kind) ? 1 : 0;
}

// One block: the list, its items, then the names.
HOST_NAME_LIST* Entry141_GetNameList(int kind, int) {
    SIM_RECORD(host_entry::GetNameList, std::to_string(kind));
    // Clients and firms always have a list, even an empty one. Any other kind needs an entry in
    // nameLists, and without one the answer is null rather than an empty list.
    if (kind != kNameListClients && kind != kNameListFirms && !Market().nameLists.count(kind)) return nullptr;
    const std::vector<std::string> names = Market().NameList(kind);
    size_t size = sizeof(HOST_NAME_LIST) + names.size() * sizeof(HOST_NAME_ITEM);
    // Each name takes its length plus a terminator: "AB" and "C" add 3 + 2 = 5 bytes after the
    // header and two items. The size must agree with the copying below, which writes exactly these
    // bytes.
    for (const auto& name : names) size += name.size() + 1;
    auto* block = static_cast<char*>(Sim().Alloc(static_cast<uint32_t>(size)));
    auto* list = reinterpret_cast<HOST_NAME_LIST*>(block);
    // The items and names are reached through pointers into the same block, so they live as long
    // as the list and must not be freed on their own.
    list->items = reinterpret_cast<HOST_NAME_ITEM*>(block + sizeof(HOST_NAME_LIST));
    list->count = static_cast<int32_t>(names.size());
    char* text = block + sizeof(HOST_NAME_LIST) + names.size() * sizeof(HOST_NAME_ITEM);
    for (size_t i = 0; i < names.size(); ++i) {
        // c_str() ends in a terminator, so copying one byte more than the length brings it along
        // and the next name starts right behind it.
        memcpy(text, names[i].c_str(), names[i].size() + 1);
        list->items[i].name = text;
        text += names[i].size() + 1;
    }
    return list;
}

void Entry142_FreeNameList(HOST_NAME_LIST* list) {
    SIM_RECORD(host_entry::FreeNameList, Pointer(list));
    // The list is the start of the block, so this releases the items and names too.
    Sim().Free(list);
}

void Entry160_AddToIndexSet(int position, HOST_INDEX_SET* set) {
    SIM_RECORD(host_entry::AddToIndexSet, std::to_string(position) + "|" + Pointer(set));
    if (!set) return;
    // The array has no spare room, so adding a position copies the entries out, appends and
    // allocates again. The new position goes last, and one that is already present is added a
    // second time.
    std::vector<int> entries = EntriesOf(set);
    entries.push_back(position);
    SetEntries(set, entries);
}

// One block: the record, the payload, then the items.
int Entry161_SelectClients(HWND owner, int kind, HOST_CLIENT_SELECTION** result, int allRows, int, int) {
    SIM_RECORD(host_entry::SelectClients, std::to_string(kind) + "|" + std::to_string(allRows));
    const HostScript& script = Sim().Script();
    // When the script delivers no selection, nothing is allocated and *result is left untouched,
    // so the caller must go by the answer.
    if (!script.selectionDelivered || !result) return 0;
    const size_t size = sizeof(HOST_CLIENT_SELECTION) + sizeof(HOST_CLIENT_SELECTION_PAYLOAD) +
                        script.selection.size() * sizeof(HOST_CLIENT_RECORD);
    auto* block = static_cast<char*>(Sim().Alloc(static_cast<uint32_t>(size)));
    auto* selection = reinterpret_cast<HOST_CLIENT_SELECTION*>(block);
    auto* payload = reinterpret_cast<HOST_CLIENT_SELECTION_PAYLOAD*>(block + sizeof(HOST_CLIENT_SELECTION));
    // The items start directly behind the payload, as the size above assumes. With an empty
    // selection this points to the end of the block and the count is 0.
    auto* items = reinterpret_cast<HOST_CLIENT_RECORD*>(reinterpret_cast<char*>(payload) + sizeof *payload);
    selection->marker = kClientSelectionMarker;
    selection->payload = payload;
    // The version comes from the script, so a test can present one that the module does not
    // expect.
    payload->version = script.selectionVersion;
    payload->count = static_cast<int32_t>(script.selection.size());
    payload->items = items;
    for (size_t i = 0; i < script.selection.size(); ++i) items[i] = script.selection[i];
    *result = selection;
    return 1;
}

void Entry162_FreeClientSelection(HOST_CLIENT_SELECTION* selection, int, int, int) {
    SIM_RECORD(host_entry::FreeClientSelection, Pointer(selection));
    // Payload and items sit in the same block as the selection and go with it.
    Sim().Free(selection);
}

// An unknown code gives an empty text, never null. A known client gives its name only when the
// script turns names on and the name is not empty; otherwise its code comes back. The pointer
// leads into the market's strings and holds only while that client stays unchanged.
const char* Entry197_ClientCodeToFio(const char* clientCode) {
    SIM_RECORD(host_entry::ClientCodeToFio, Text(clientCode));
    const SimClient* client = ClientByCode(clientCode);
    if (!client) return "";
    if (!Sim().Script().clientCodesToNames) return client->code.c_str();
    return client->name.empty() ? client->code.c_str() : client->name.c_str();
}

const char* Entry198_FioToClientCode(const char* name) {
    SIM_RECORD(host_entry::FioToClientCode, Text(name));
    for (const auto& client : Market().clients) {
        // Clients without a name are skipped, otherwise an empty text would match the first of
        // them. When two clients share a name, the first one's code is the answer.
        if (!client.name.empty() && client.name == Str(name)) return client.code.c_str();
    }
    // A text that is no client's name is taken as a code when the terminal knows that code.
    for (const auto& code : Market().clientCodes) {
        if (code == Str(name)) return code.c_str();
    }
    // Last attempt, for codes that belong to a client but are not in the clientCodes list.
    if (const SimClient* client = ClientByCode(name)) return client->code.c_str();
    return "";
}

// Gives a client's limit kinds. The answer is the full number of kinds, not the number written, so
// a caller can ask with a null buffer first and then with one that is large enough. With three
// kinds and a count of 2, two are written and the answer is 3.
int Entry203_GetIntList(const char* firm, const char* client, int* buffer, int count) {
    SIM_RECORD(host_entry::GetIntList, Text(firm) + "|" + Text(client) + "|" + (buffer ? "buffer" : "null") + "|" +
                          std::to_string(count));
    const SimClient* known = Market().FindClient(Str(firm), Str(client));
    if (!known) return 0;
    const auto& kinds = known->limitKinds;
    for (int i = 0; buffer && i < count && i < static_cast<int>(kinds.size()); ++i) buffer[i] = kinds[i];
    // Lets a test make the filling call answer something other than the size, for example fewer
    // kinds than the sizing call promised. A negative setting turns this off, and a call without a
    // buffer is not affected.
    if (buffer && Sim().Script().intListFillAnswer >= 0) return Sim().Script().intListFillAnswer;
    return static_cast<int>(kinds.size());
}

int Entry216_GetCurrentClientIndex() {
    SIM_RECORD(host_entry::GetCurrentClientIndex, "");
    return Market().currentClientIndex;
}

// Yes when the client's globalLimit is set, whatever the kind, or when the kind is among its
// globalLimitKinds. An unknown client gives 0.
int Entry217_IsGlobalLimitClient(const char* firm, const char* client, int kind) {
    SIM_RECORD(host_entry::IsGlobalLimitClient, Text(firm) + "|" + Text(client) + "|" + std::to_string(kind));
    const SimClient* known = Market().FindClient(Str(firm), Str(client));
    const bool ofKind = known && std::find(known->globalLimitKinds.begin(), known->globalLimitKinds.end(), kind) !=
                                     known->globalLimitKinds.end();
    return known && (known->globalLimit || ofKind) ? 1 : 0;
}

// The position tags of a firm and client, in the list's order: a terminal finds a position's tag without
// walking every client's. The index is built again when the list grew, shrank or moved, or when a tag it
// lists under the client belongs to another client now.
const std::vector<size_t>& TagsOf(const std::string& firm, const std::string& client) {
    // Kept between calls. The data pointer and size remember which state of the tag list the rows
    // were built from.
    static struct {
        std::map<std::pair<std::string, std::string>, std::vector<size_t>> rows;
        const void* data = nullptr;
        size_t size = 0;
    } index;
    const std::vector<SimPositionTag>& tags = Market().positionTags;
    auto build = [&] {
        index.rows.clear();
        index.data = tags.data();
        index.size = tags.size();
        // Rows are added in ascending order, so each client's list keeps the order of the tags.
        // With tags of clients A, B, A under one firm, A gets {0, 2} and B gets {1}.
        for (size_t i = 0; i < tags.size(); ++i) index.rows[{tags[i].firm, tags[i].client}].push_back(i);
    };
    // This check comes first because stored positions may lie beyond the end of a list that
    // shrank; the check below reads the tags at those positions.
    if (index.data != tags.data() || index.size != tags.size()) build();
    auto found = index.rows.find({firm, client});
    if (found != index.rows.end() && !std::all_of(found->second.begin(), found->second.end(), [&](size_t i) {
            return tags[i].firm == firm && tags[i].client == client;
        })) {
        build();
        // The rebuild clears the map, so the earlier iterator is invalid and the search has to be
        // repeated.
        found = index.rows.find({firm, client});
    }
    // A lasting empty list, so that a reference can be returned for a client without tags. A
    // reference to a found list holds only until the next rebuild.
    static const std::vector<size_t> none;
    return found != index.rows.end() ? found->second : none;
}

// Answers with the first tag on the security and class, whatever its number. The security comes
// before the class here, while GetPositionTag takes them the other way round.
int Entry221_GetPositionTagId(const char* firm, const char* client, int secIndex, int classIndex, int* tagId) {
    SIM_RECORD(host_entry::GetPositionTagId, Text(firm) + "|" + Text(client) + "|" + std::to_string(secIndex) + "|" +
                          std::to_string(classIndex));
    for (size_t i : TagsOf(Str(firm), Str(client))) {
        const SimPositionTag& tag = Market().positionTags[i];
        if (tag.secIndex == secIndex && tag.classIndex == classIndex) {
            // The output may be null, for a caller that only asks whether there is a tag.
            if (tagId) *tagId = tag.tagId;
            return 1;
        }
    }
    return 0;
}

int Entry256_GetParentClientCode(const char* firm, const char* client, char* buffer, int size) {
    SIM_RECORD(host_entry::GetParentClientCode, Text(firm) + "|" + Text(client) + "|" + std::to_string(size));
    const SimClient* known = Market().FindClient(Str(firm), Str(client));
    // Answers 1 only when the client is known, has a parent code and CopyText reports success; an
    // empty parent code counts as having none.
    return known && CopyCode(known->parentCode, buffer, size) ? 1 : 0;
}

int Entry274_GetPositionTag(const char* firm, const char* client, int classIndex, int secIndex, int tagNumber,
                            char* buffer, int* size) {
    SIM_RECORD(host_entry::GetPositionTag, Text(firm) + "|" + Text(client) + "|" + std::to_string(classIndex) + "|" +
                          std::to_string(secIndex) + "|" + std::to_string(tagNumber) + "|" + Text(size));
    // The size is passed by pointer and read as the buffer's capacity, so without it nothing can
    // be copied.
    if (!size) return 0;
    for (size_t i : TagsOf(Str(firm), Str(client))) {
        const SimPositionTag& tag = Market().positionTags[i];
        // Unlike GetPositionTagId this also asks for the tag number, so one position can have
        // several tags. The first match decides: if its text is empty, the answer is 0 and no
        // further tag is tried.
        if (tag.classIndex == classIndex && tag.secIndex == secIndex && tag.tagId == tagNumber) {
            return CopyCode(tag.tag, buffer, *size) ? 1 : 0;
        }
    }
    return 0;
}

int Entry277_GetClientSecondCode(const char* firm, const char* client, char* buffer, int size) {
    SIM_RECORD(host_entry::GetClientSecondCode, Text(firm) + "|" + Text(client) + "|" + std::to_string(size));
    const SimClient* known = Market().FindClient(Str(firm), Str(client));
    // Follows the same rules as the parent code: an unknown client or an empty second code gives
    // 0.
    return known && CopyCode(known->secondCode, buffer, size) ? 1 : 0;
}

}  // namespace

// Each function goes in under the same host_entry name that it records its calls with, so the
// table and the recorded calls agree. A new entry needs both, and a mismatch would show a test a
// different call from the one the module made.
void InstallClientEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::EditIndexSet>(t, Entry50_EditIndexSet);
    SetHostEntry<host_entry::GetIndexSetCount>(t, Entry53_GetIndexSetCount);
    SetHostEntry<host_entry::ClearIndexSet>(t, Entry54_ClearIndexSet);
    SetHostEntry<host_entry::CopyIndexSet>(t, Entry55_CopyIndexSet);
    SetHostEntry<host_entry::GetRightsFlags>(t, Entry136_GetRightsFlags);
    SetHostEntry<host_entry::IsItemAllowed>(t, Entry137_IsItemAllowed);
    SetHostEntry<host_entry::GetNameList>(t, Entry141_GetNameList);
    SetHostEntry<host_entry::FreeNameList>(t, Entry142_FreeNameList);
    SetHostEntry<host_entry::AddToIndexSet>(t, Entry160_AddToIndexSet);
    SetHostEntry<host_entry::SelectClients>(t, Entry161_SelectClients);
    SetHostEntry<host_entry::FreeClientSelection>(t, Entry162_FreeClientSelection);
    SetHostEntry<host_entry::ClientCodeToFio>(t, Entry197_ClientCodeToFio);
    SetHostEntry<host_entry::FioToClientCode>(t, Entry198_FioToClientCode);
    SetHostEntry<host_entry::GetIntList>(t, Entry203_GetIntList);
    SetHostEntry<host_entry::GetCurrentClientIndex>(t, Entry216_GetCurrentClientIndex);
    SetHostEntry<host_entry::IsGlobalLimitClient>(t, Entry217_IsGlobalLimitClient);
    SetHostEntry<host_entry::GetPositionTagId>(t, Entry221_GetPositionTagId);
    SetHostEntry<host_entry::GetParentClientCode>(t, Entry256_GetParentClientCode);
    SetHostEntry<host_entry::GetPositionTag>(t, Entry274_GetPositionTag);
    SetHostEntry<host_entry::GetClientSecondCode>(t, Entry277_GetClientSecondCode);
}
