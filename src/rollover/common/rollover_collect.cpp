/*
 * Gathers what a position rollover works with: the donors and their assets, the orders clients
 * already have, and the long positions to offer. LoadRolloverDonors puts the donors into the run's
 * parameters, and CollectDonorAssets reads them from there, so loading comes first.
 * FindDonorWithCurrency then searches the collected list and gives direct access to the amount it
 * found. In the same way CollectActiveNegDealOrders fills the map that HasOrderForSecurity
 * searches. Messages to the user go through AskPositionRollover.
 */
#include "rollover/common/rollover_collect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/framework_resource.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "model/position_flags.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "settings/user_ini_file.h"

int AskPositionRollover(const ROLLOVER_PARAMS& params, RolloverQuestion question, HWND owner, const std::string& text,
                        int captionId, UINT flags, int refused) {
    return AskRollover(params.GetPorts().askPosition, ROLLOVER_QUESTION{question, owner, text, captionId, flags, {}},
                       refused);
}

// Stops at the first long asset. A row whose security positions are absent counts as having none,
// so they must be loaded beforehand.
bool HasLongSecurityPosition(CVantrel_MarginRow4Correct& row) {
    if (!row.GetDepoAssets()) return false;
    for (const CVantrel_DepoAsset& asset : *row.GetDepoAssets()) {
        if (DoubleGreaterPrec(asset.Position(), 0, 8)) return true;
    }
    return false;
}

// Not the opposite of HasLongSecurityPosition: a row holding +5 of one security and -3 of another
// satisfies both tests.
bool HasShortSecurityPosition(CVantrel_MarginRow4Correct& row) {
    if (!row.GetDepoAssets()) return false;
    for (const CVantrel_DepoAsset& asset : *row.GetDepoAssets()) {
        if (DoubleLessPrec(asset.Position(), 0, 8)) return true;
    }
    return false;
}

bool HasPositiveMoney(CVantrel_MarginRow4Correct& row) {
    if (!row.GetMoneyAssets()) return false;
    for (const CVantrel_MoneyAsset& asset : *row.GetMoneyAssets()) {
        // An amount within the tolerance of zero is neither positive nor negative, so a row with
        // only such remainders fails both money tests.
        if (asset.Position() > kDoubleTolerance) return true;
    }
    return false;
}

bool HasNegativeMoney(CVantrel_MarginRow4Correct& row) {
    if (!row.GetMoneyAssets()) return false;
    for (const CVantrel_MoneyAsset& asset : *row.GetMoneyAssets()) {
        if (asset.Position() < -kDoubleTolerance) return true;
    }
    return false;
}

bool IsRollableLongPosition(const POSITION_ROLLOVER_SETTINGS& settings, const CVantrel_DepoAsset& position,
                            int clientType, const char* tag) {
    if (!DoubleGreaterPrec(position.Position(), 0, 8)) return false;
    // With the setting off any long position qualifies and the host's flags are not consulted.
    if (!settings.movePosOnlyByMarginalSec) return true;
    const int flags = GetPositionHostFlags(clientType, tag, position);
    // Either bit of the mask is enough: 5 is 1 + 4, so flags of 4 pass and flags of 2 do not. The
    // mask 24 below is 8 + 16 and works the same way.
    if (clientType == 2) return (flags & 5) != 0;
    if (clientType == 4 || clientType == 5) return (flags & 24) != 0;
    // With the setting on, a client of any other type has no rollable position.
    return false;
}

int CollectActiveNegDealOrders(CVantrel_StorageController* storage, const std::set<FIRM_CLIENT_TAG>& clients,
                               ROLLOVER_CLIENT_ORDERS& orders) {
    // Cleared before the storage check, so a null storage leaves an empty map and not the orders
    // of an earlier call.
    orders.clear();
    const int count = CFrontClient::GetTableRowCount(18);
    if (!storage) return count;
    for (int i = 0; i < count; ++i) {
        HOST_NEG_DEAL_ORDER_ROW row = {};
        // Rows that cannot be read or lack the lowest flag bit are left out, yet the returned
        // count still includes them.
        if (!CFrontClient::GetOrderRow18(i, &row) || (row.flags & 1) == 0) continue;
        const std::string firm = RowText(row.firmCode);
        const std::vector<std::string> tags = storage->GetFirmTags(firm.c_str());
        if (tags.empty()) continue;
        const std::string client = RowText(row.clientCode);
        for (const std::string& tag : tags) {
            // The clients are keyed by firm, client and tag, so the order is tried under each tag
            // of its firm. The resulting map is keyed by client code alone.
            if (clients.count(FIRM_CLIENT_TAG(firm.c_str(), client.c_str(), tag.c_str()))) orders[client].push_back(row);
        }
    }
    return count;
}

// Looks in three places in turn and stops at the first hit: host orders, orders prepared in the
// storage, then orders sent and not yet answered. A hit among the host orders therefore leaves
// `numbers` untouched.
bool HasOrderForSecurity(const CVantrel_StorageController* storage, const ROLLOVER_CLIENT_ORDERS& orders, int secIndex, const char* clientCode,
                         const char* reference, std::list<HOST_NEG_DEAL_ORDER_ROW>* rows, std::set<int>* numbers) {
    const std::string client = clientCode ? clientCode : "";
    auto list = orders.find(client);
    if (list != orders.end()) {
        for (const HOST_NEG_DEAL_ORDER_ROW& row : list->second) {
            if (row.secIndex != secIndex || RowText(row.clientCode) != client) continue;
            // A null reference accepts any order of the client on the security.
            if (reference) {
                // The reference field of the row (as the module writes it into its orders).
                char text[12] = {};
                // Eleven bytes go into a zeroed buffer of twelve, so the text is terminated even
                // when the field is full.
                memcpy(text, reinterpret_cast<const char*>(&row) + 192, 11);
                if (strcmp(text, reference) != 0) continue;
            }
            // The return follows at once, so at most one row is added per call, and only if its
            // lowest flag bit is set.
            if (rows && (row.flags & 1)) rows->push_back(row);
            return true;
        }
    }
    if (CountPreparedMoveOrders(storage, secIndex, client.c_str(), reference, numbers) > 0) return true;
    // An order sent but not answered yet has no host row: it is there all the same.
    return HasSentUnansweredMoveOrder(storage, secIndex, client.c_str(), reference);
}

std::string FormatClientList(const std::set<FIRM_CLIENT>& clients, bool withNames, size_t largestCount) {
    std::string text;
    size_t n = 0;
    for (const FIRM_CLIENT& key : clients) {
        // The count may go one past the limit to make room for the ellipsis. With a limit of 10
        // and 12 clients, ten are listed, the eleventh step writes "..." and the twelfth ends the
        // loop; exactly 10 clients get no ellipsis.
        if (n > largestCount) break;
        if (n > 0) text += ",";
        ++n;
        if (n <= largestCount) {
            text += "\n";
            // A key without a tag shows none, whatever the mode.
            text += withNames ? key.ToString(false) : std::string(key.GetClientCode());
        } else {
            text += "\n...";
        }
    }
    return text;
}

bool CollectDonorAssets(const ROLLOVER_PARAMS& params, HWND owner, const ROLLOVER_CLIENT_ROWS& donorRows,
                        const char* donorTag, DONOR_ASSETS_LIST& donors) {
    const size_t count = params.GetDonors().size();
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    // With no donors, or a single one whose assets need no check, the result is true and `donors`
    // is left as it was. An unfilled list is therefore not a failure.
    if (!(count > 1 || (count == 1 && settings.checkAsset4SingleDonor))) return true;
    const std::string currency = settings.donorMoneyPosCurrCode;
    const std::string tag = donorTag ? donorTag : "";
    std::set<FIRM_CLIENT> withoutRows;
    for (const FIRM_CLIENT& donor : params.GetDonors()) {
        // The row is found only if every part of the key agrees, so the donor rows must have been
        // loaded for the same tag and settlement day.
        FIRM_CLIENT_TAG_KIND key(donor.GetFirmCode(), donor.GetClientCode(), tag.c_str(), params.GetSettlementDay(),
                                 donor.GetMarketType(), donor.GetClientType());
        auto found = donorRows.find(key);
        if (found == donorRows.end()) {
            withoutRows.insert(donor);
            continue;
        }
        // The row's accessors need a non-const object; this function only reads through them.
        CVantrel_MarginRow4Correct& row = const_cast<CVantrel_MarginRow4Correct&>(found->second);
        DONOR_ASSETS entry{donor, {}};
        if (row.GetMoneyAssets()) {
            for (const CVantrel_MoneyAsset& money : *row.GetMoneyAssets()) {
                const double position = money.Position();
                // Only positive money in the donor currency and under the donor tag counts.
                // Amounts add up under one currency key: positions of 100 and 50 give 150.
                if (position > 0 && _stricmp(money.currency, currency.c_str()) == 0 &&
                    _stricmp(money.tag, tag.c_str()) == 0) {
                    entry.assets[money.currency] += position;
                }
            }
        }
        if (row.GetDepoAssets()) {
            for (const CVantrel_DepoAsset& depo : *row.GetDepoAssets()) {
                // When accounts are not matched to client codes, only securities on the chosen
                // donor account can be given.
                if (!params.IsAccountMatchesClientCode() && params.GetDonorAccount() != depo.tradeAccount) continue;
                const double position = depo.Position();
                if (DoubleGreaterPrec(position, 0, 8)) entry.assets[depo.secCode] += position;
            }
        }
        // A donor that has a row but nothing to give is dropped without a question; the question
        // below names only donors without a row.
        if (!entry.assets.empty()) donors.push_back(entry);
    }
    if (withoutRows.empty()) return true;
    char text[513];
    // The list is cut to ten clients, and snprintf cuts whatever still exceeds the buffer.
    snprintf(text, sizeof text, LoadResString(IDS_DONORS_WITHOUT_POSITIONS).c_str(),
             FormatClientList(withoutRows, true, 10).c_str());
    // Yes goes on with the donors collected so far. IDNO is also the refused answer, so without a
    // port to ask through the run does not continue.
    return AskPositionRollover(params, RolloverQuestion::kDonorsWithoutPositions, owner, text, IDS_ATTENTION,
                               MB_YESNO | MB_ICONWARNING, IDNO) == IDYES;
}

// The returned pointer leads into the donor's own map, so a change through it changes what later
// searches see. It stays valid until that entry or its donor is erased.
DONOR_ASSETS_LIST::iterator FindDonorWithCurrency(DONOR_ASSETS_LIST& donors, const std::string& code,
                                                  double** amount, const std::function<bool(double held)>& covers) {
    for (auto donor = donors.begin(); donor != donors.end(); ++donor) {
        auto take = [&](const std::string& key) {
            auto found = donor->assets.find(key);
            // `amount` is set only for an entry that `covers` accepts; when no donor qualifies it
            // keeps its earlier value.
            if (found == donor->assets.end() || !covers(found->second)) return false;
            *amount = &found->second;
            return true;
        };
        if (take(code)) return donor;
        // The other rouble codes are tried before moving to the next donor, so an earlier donor
        // holding "RUR" is taken ahead of a later one holding exactly "RUB".
        if (IsRoubleCode(code.c_str()) && (take("RUR") || take("RUB") || take("SUR"))) return donor;
    }
    return donors.end();
}

bool LoadRolloverDonors(HWND owner, ROLLOVER_PARAMS& params) {
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    if (!settings.useDonorCodesFromFile) {
        const auto& stored = settings.donors;
        params.SetDonors(std::list<FIRM_CLIENT>(stored.begin(), stored.end()));
        return true;
    }
    const std::string path = settings.donorCodesFile;
    char text[513];
    const USER_INI_FILE file(path);
    std::string error;
    if (!file.Read(error)) {
        const std::string choose = error + "\n" + LoadResString(IDS_CHOOSE_ANOTHER_DONORS_FILE);
        snprintf(text, sizeof text, "%s", choose.c_str());
        AskPositionRollover(params, RolloverQuestion::kDonorsFileUnreadable, owner, text, IDS_ERROR_CAPTION, MB_OK | MB_ICONERROR,
                            IDOK);
        // On this and the next failure the parameters keep the donors they had, because SetDonors
        // has not been called.
        return false;
    }
    std::vector<std::string> codes;
    const std::map<std::string, std::string> donors = file.Section("Donors");
    const auto list = FindIniKey(donors, "IncludeClients");
    if (list != donors.end()) SplitStringToList(&codes, list->second.c_str(), 12, ',', true);
    // A missing key and a key without codes end here alike.
    if (codes.empty()) {
        snprintf(text, sizeof text, (LoadResString(IDS_DONORS_FILE_EMPTY) + " " + LoadResString(IDS_CHOOSE_ANOTHER_DONORS_FILE)).c_str(),
                 path.c_str());
        AskPositionRollover(params, RolloverQuestion::kDonorsFileEmpty, owner, text, IDS_ERROR_CAPTION, MB_OK | MB_ICONERROR,
                            IDOK);
        return false;
    }
    std::list<FIRM_CLIENT> found;
    const std::set<FIRM_CLIENT>& stored = GetStoredClients(params.GetPorts().storage);
    for (const std::string& code : codes) {
        for (const FIRM_CLIENT& key : stored) {
            // Case is ignored and the search does not stop at a match, so one code can bring in
            // several stored clients, such as the same code under different firms. Donors follow
            // the order of the file. A code with no stored client is dropped silently, and the
            // function still succeeds if none is found.
            if (_stricmp(key.GetClientCode(), code.c_str()) == 0) found.push_back(key);
        }
    }
    params.SetDonors(found);
    return true;
}

double GetClientMoneyInDonorCurrency(const POSITION_ROLLOVER_SETTINGS& settings,
                                     const CVantrel_MarginRow4Correct::MoneyAssets& money) {
    const std::string currency = GetDonorCurrency(settings);
    double sum = 0;
    // Debts reduce the sum: 100 at a cross rate of 90 and -2000 at a rate of 1 give 7000.
    for (const CVantrel_MoneyAsset& asset : money) sum += asset.Position() * RolloverCrossRate(asset.currency, currency);
    return sum;
}

// Splits the rollable long positions into `preferred` and `others` in one of three ways: by
// falling value, by the client's priority list, or, with neither, all as preferred in their given
// order.
bool CollectLongPositionInstruments(const ROLLOVER_PARAMS& params, const FIRM_CLIENT_TAG_KIND& client,
                                    const char* currency, CVantrel_MarginRow4Correct::DepoAssets& assets,
                                    ROLLOVER_INSTRUMENTS& preferred, ROLLOVER_INSTRUMENTS& others) {
    preferred.clear();
    others.clear();
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    const std::vector<std::string>* list = settings.FindClientSecPriority(client.GetClientCode());
    // Kinds that do not decide by slot always allow securities outside the list; the rest follow
    // the setting of the long slot.
    const bool othersAllowed =
        !RolloverKindFacts(params.GetRolloverKind()).otherSecsBySlots || settings.allowRolloverByOtherSecs[kLongSlot];
    std::vector<CVantrel_DepoAsset*> qualifying;
    for (const CVantrel_DepoAsset& asset : assets) {
        if (IsRollableLongPosition(settings, asset, client.GetClientType(), client.GetTag())) {
            // Pointers into `assets` are kept until the end of the function, so the container must
            // not change meanwhile.
            qualifying.push_back(const_cast<CVantrel_DepoAsset*>(&asset));
        }
    }
    // An instrument is a large record: room for all of them at once instead of a copy at each growth.
    preferred.reserve(qualifying.size());
    if (othersAllowed) others.reserve(qualifying.size());
    // Dereferences the list, so it may be called only once the list is known to exist.
    auto inList = [&](const CVantrel_DepoAsset& asset) {
        return std::find(list->begin(), list->end(), std::string(asset.secCode)) != list->end();
    };
    // Looked up when the run comes to them (BuildRolloverInstrument).
    auto add = [](ROLLOVER_INSTRUMENTS& target, const CVantrel_DepoAsset& asset) { target.emplace_back(asset); };
    if (settings.minimizeCntTrade4MoveLongPos) {
        std::vector<std::pair<double, CVantrel_DepoAsset*>> valued;
        for (CVantrel_DepoAsset* asset : qualifying) {
            // Values are brought to one currency to be comparable. Without a currency, a class or
            // a loadable security the market value is used as it is.
            double value = asset->GetMarketValue();
            if (currency && *currency) {
                SEC_INFO sec;
                const int classIndex = asset->GetClassIndex();
                const int index = classIndex >= 0 ? CFrontClient::GetSecIndexInClass(asset->secCode, classIndex) : -1;
                if (index >= 0 && sec.Load(index, false)) value *= RolloverCrossRate(sec.TradeCurrency(), currency);
            }
            valued.emplace_back(value, asset);
        }
        // The largest positions come first, so fewer trades are needed to reach an amount; the
        // stable sort keeps equal values in their given order.
        std::stable_sort(valued.begin(), valued.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& entry : valued) {
            // In this mode the priority list only decides which group a position joins; the order
            // within each group remains by value.
            if (!list || inList(*entry.second)) add(preferred, *entry.second);
            else if (othersAllowed) add(others, *entry.second);
        }
        return false;
    }
    if (list) {
        // The list is the outer loop because its order sets the order of the result: for a list of
        // B, A the positions in B come before those in A. Listed codes without a qualifying
        // position add nothing.
        for (const std::string& code : *list) {
            for (CVantrel_DepoAsset* asset : qualifying) {
                if (code == asset->secCode) add(preferred, *asset);
            }
        }
        if (othersAllowed) {
            for (CVantrel_DepoAsset* asset : qualifying) {
                if (!inList(*asset)) add(others, *asset);
            }
        }
        return false;
    }
    for (CVantrel_DepoAsset* asset : qualifying) add(preferred, *asset);
    return false;
}
