/*
 * Tests names against a set of positions in one of the host's name lists. The set holds indices,
 * not names, so it means something only together with the list that List() reaches through the
 * stored pointer. An edit can run on a copy from CloneSet, which Assign then takes in.
 * CFirmsFilter supplies the list of firms and presets the set from the user's rights.
 */
#include "framework/support/host_list_filter.h"

#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/host/framework_resource.h"

namespace {

// Item kind 3 of the rights words and of entry 137: firms.
constexpr int kFirmRightBit = 4;
constexpr int kItemKindFirm = 3;

}  // namespace

void IndexSetDeleter::operator()(HOST_INDEX_SET* set) const {
    if (!set) return;
    CFrontClient::ClearIndexSet(set);
    delete set;
}

CFilter::CFilter(HOST_NAME_LIST* const* list) : m_set(), m_list(list) {}

CFilter::~CFilter() { Clear(); }

void CFilter::Clear() { CFrontClient::ClearIndexSet(&m_set); }

bool CFilter::IsEmpty() const { return CFrontClient::GetIndexSetCount(&m_set) <= 0; }

bool CFilter::Accept(const char* text) const {
    if (!text) return false;
    if (IsEmpty()) return true;
    return CFrontClient::MatchIndexSet(text, List(), &m_set);
}

const char* CFilter::GetSelectedName(int position) const {
    // With entries {4, 7}, position 1 gives the list's item 7 and position 2 gives null.
    if (!m_set.entries || position < 0 || position >= m_set.count) return nullptr;
    return GetNameListItem(List(), m_set.entries[position]);
}

void CFilter::Assign(const HOST_INDEX_SET* set) {
    // The old entries go before the copy is made, so `set` must not be this filter's own.
    Clear();
    CFrontClient::CopyIndexSet(&m_set, set);
}

IndexSetPtr CFilter::CloneSet() const {
    IndexSetPtr copy(new HOST_INDEX_SET());
    CFrontClient::CopyIndexSet(copy.get(), &m_set);
    return copy;
}

int CFilter::Edit(HWND owner, HOST_INDEX_SET* set, const char* caption) const {
    const std::string defaultCaption = caption ? std::string() : LoadResString(IDS_FIRMS_FILTER);
    return CFrontClient::EditIndexSet(owner, caption ? caption : defaultCaption.c_str(), List(), set);
}

// The base is built before m_firmList has its value, so it takes only the address; the list must
// be loaded before Fill reads it.
CFirmsFilter::CFirmsFilter() : CFilter(&m_firmList) {
    m_firmList = CFrontClient::GetNameList(kNameListFirms);
    Fill();
}

CFirmsFilter::~CFirmsFilter() {
    CFrontClient::FreeNameList(m_firmList);
    m_firmList = nullptr;
}

void CFirmsFilter::Fill() {
    int limited = 0;
    int full = 0;
    CFrontClient::GetRightsFlags(&limited, &full);
    // The full right is looked at first and wins over the limited one: an emptied set lets every
    // firm pass. With neither bit the set stays as it was.
    if (full & kFirmRightBit) {
        Clear();
        return;
    }
    if (!(limited & kFirmRightBit)) return;
    Clear();
    const HOST_NAME_LIST* list = List();
    const int count = list ? list->count : 0;
    for (int i = 0; i < count; ++i) {
        const char* name = GetNameListItem(list, i);
        if (name && CFrontClient::IsItemAllowed(name, kItemKindFirm)) CFrontClient::AddToIndexSet(i, &m_set);
    }
}
