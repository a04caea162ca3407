// Filters that decide whether a named item (a firm code, for example) passes, by a set of chosen
// items of one of the host's name lists. Only the host fills and edits the set; the filter adds the
// test and the editing call.
#pragma once

#include <windows.h>

#include <memory>

#include "framework/host/host_api.h"

// An index set that the module owns; its entries are host memory, given back to the host when the
// set is deleted.
struct IndexSetDeleter {
    void operator()(HOST_INDEX_SET* set) const;
};
using IndexSetPtr = std::unique_ptr<HOST_INDEX_SET, IndexSetDeleter>;

class CFilter {
public:
    // `list` is where the filtered name list's pointer lives, so a derived filter can supply the
    // list after the base is built.
    explicit CFilter(HOST_NAME_LIST* const* list);
    virtual ~CFilter();
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    virtual void Clear();
    virtual bool IsEmpty() const;
    // False for a null text; every text passes an empty set.
    virtual bool Accept(const char* text) const;

    // The name of the item that the set's entry at a position chooses; null when there is none.
    const char* GetSelectedName(int position) const;
    void Assign(const HOST_INDEX_SET* set);
    IndexSetPtr CloneSet() const;
    // The host's dialog over the filter's list for the given set (caption "Firms filter" when none);
    // non-zero when the user confirmed.
    int Edit(HWND owner, HOST_INDEX_SET* set, const char* caption = nullptr) const;

    const HOST_INDEX_SET& GetSet() const { return m_set; }

protected:
    const HOST_NAME_LIST* List() const { return *m_list; }

    HOST_INDEX_SET m_set;

private:
    HOST_NAME_LIST* const* m_list;
};

// The filter over the host's list of firms, preset from the current user's rights.
class CFirmsFilter : public CFilter {
public:
    CFirmsFilter();
    ~CFirmsFilter() override;

    void Fill();

private:
    HOST_NAME_LIST* m_firmList = nullptr;
};
