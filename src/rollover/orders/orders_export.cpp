// The orders export: selected rollover orders of the position family as comma-separated lines.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "rollover/orders/rollover_orders.h"
#include "rollover/common/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/resources.h"
#include "framework/support/file_replace.h"
#include "framework/host/text_utils.h"
#include "framework/host/module_identity.h"
#include "framework/support/notices.h"
#include "resources/resource.h"

namespace {

std::string Printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void ShowOpenError(const ROLLOVER_PORTS& ports, const char* path) {
    char text[2048];
    snprintf(text, sizeof text, LoadResString(IDS_FILE_OPEN_ERROR).c_str(), path, LastErrorText(true).c_str());
    AskRolloverOrders(ports, RolloverQuestion::kExportFileUnopened, text, IDS_ERROR_CAPTION, MB_OK | MB_ICONERROR, IDOK);
}

// The account of the order's other half: the follow-up's for a first order, the first's for a follow-up.
std::string OtherAccount(CVantrel_StorageController* storage, CVantrel_MoveOrder& order) {
    if (!storage) return std::string();
    const CVantrel_MoveOrder* other =
        storage->FindById(order.HasNoNextOrder() ? order.GetPartnerNumber() : order.GetNextNumber());
    return other ? other->GetAccount() : std::string();
}

// The export's lines quote no field: a comma would shift every column after it and a line break would
// start a line of its own, so an order with such a text is left out rather than written wrong.
bool FitsExportField(const std::string& text) {
    for (const char c : text) {
        if (c == ',' || IsControlCharacter(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The first text of the order's line that the export cannot carry; false when every one fits.
bool FindUnexportableText(CVantrel_StorageController* storage, CVantrel_MoveOrder& order, std::string& found) {
    const std::string texts[] = {order.GetClassCode(),   order.GetSecurityCode(), order.GetAccount(),
                                 order.GetPartnerCode(), order.GetClientCode(),   order.GetCommentBuffer(),
                                 order.GetSettleCode(),  order.GetDonorCode(),    OtherAccount(storage, order)};
    for (const std::string& text : texts) {
        if (FitsExportField(text)) continue;
        found = text;
        return true;
    }
    return false;
}

// Each order left out goes to the message window, named with the text that kept it out (control
// characters shown as blanks); one message box says how many there were.
void TellLeftOut(const ROLLOVER_PORTS& ports, const std::vector<std::string>& notices) {
    if (notices.empty()) return;
    const std::string label = LoadResString(IDS_ROLLOVER);
    for (const std::string& notice : notices) {
        PostNotice(notice.c_str(), kNoticeWarning, kNoticeFlagSet, GetModuleCaption(), label.c_str(), false);
    }
    AskRolloverOrders(ports, RolloverQuestion::kExportOrdersLeftOut,
                      FormatResText(IDS_EXPORT_ORDERS_LEFT_OUT, static_cast<int>(notices.size())), IDS_ATTENTION,
                      MB_OK | MB_ICONWARNING, IDOK);
}

}  // namespace

int GetMoveOrderExportFlags(const CVantrel_MoveOrder& order) {
    return order.GetState() == kMoveOrderPrepared ? 0 : (order.GetHostFlags() & 0x83);
}

std::string FormatExportLine(CVantrel_StorageController* storage, CVantrel_MoveOrder& order) {
    const int priceDecimals = order.GetPriceDecimals();
    const int quantityDecimals = order.GetQuantityDecimals();
    const std::string settle = order.GetSettleCode();
    std::string line = Printf("%s,%s,%s,%c,%s,%s,%s,%*f", order.GetClassCode().c_str(),
                              order.GetSecurityCode().c_str(), order.GetAccount().c_str(), order.IsSell() ? 'S' : 'B',
                              order.GetPartnerCode().c_str(), order.GetClientCode().c_str(), order.GetCommentBuffer(),
                              quantityDecimals, ScaledToDouble(order.GetQuantity()));
    const double refund = order.GetRefundRate() * 100;
    const double repo = order.GetRepoRate() * 100;
    switch (order.GetTransKind()) {
        case kTransRps:
            line += Printf(",RPS,%.*f,%s,,,,,", priceDecimals, order.GetPrice(), settle.c_str());
            break;
        case kTransRpsCcp:
            line += Printf(",RPS_CCP,%.*f,%s,,,,,", priceDecimals, order.GetPrice(), settle.c_str());
            break;
        case kTransRepo:
            line += Printf(",R,%.*f,%s,%.*f,%*f,,,", priceDecimals, order.GetPrice(), settle.c_str(), 2, refund,
                           priceDecimals, repo);
            break;
        case kTransRepoM: {
            char value[64] = "", discount[64] = "";
            if (order.IsDiscountGiven()) snprintf(discount, sizeof discount, "%.*f", priceDecimals, order.GetDiscount() * 100);
            else snprintf(value, sizeof value, "%.*f", 2, order.CalcVolume(true, {CalcOrderValue, storage}));
            line += Printf(",M,,%s,%.*f,%.*f,%s,%d,%s", settle.c_str(), 2, refund, priceDecimals, repo, value,
                           order.GetRepoTerm(), discount);
            break;
        }
        case kTransCcp:
            line += Printf(",CCP,,%s,,%.*f,,%d,%.*f", settle.c_str(), priceDecimals, repo, order.GetRepoTerm(),
                           priceDecimals, order.GetDiscount() * 100);
            break;
        default: break;
    }
    const std::string otherAccount = OtherAccount(storage, order);
    const int state = order.GetState();
    line += Printf(",%s,%s,%d,%d,%ld\n", order.GetDonorCode(), otherAccount.c_str(), state != kMoveOrderPrepared ? 1 : 0,
                   state >= kMoveOrderActive ? 1 : 0, static_cast<long>(GetMoveOrderExportFlags(order)));
    return line;
}

void ExportMoveOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers) {
    if (numbers.empty()) return;
    std::string text;
    std::vector<std::string> leftOut;
    CVantrel_StorageController* storage = ports.storage;
    for (int number : numbers) {
        CVantrel_MoveOrder* order = storage ? storage->FindById(number) : nullptr;
        if (!order) continue;
        std::string refused;
        if (FindUnexportableText(storage, *order, refused)) {
            leftOut.push_back(CleanControlCharacters(FormatResText(IDS_EXPORT_ORDER_LEFT_OUT,
                                                                   order->GetClientCode().c_str(),
                                                                   order->GetSecurityCode().c_str(), refused.c_str())));
            continue;
        }
        // Lines end as a text file's do on this platform.
        for (char c : FormatExportLine(storage, *order)) {
            if (c == '\n') text += '\r';
            text += c;
        }
    }
    // Nothing the file could hold: no file is asked for, and an earlier one stays as it was.
    if (text.empty() && !leftOut.empty()) {
        TellLeftOut(ports, leftOut);
        return;
    }
    std::string chosen = "orders.txt";
    if (!ports.chooseFile || !ports.chooseFile(chosen)) return;
    const char* path = chosen.c_str();
    // The old file is replaced only by a whole new one, so it is only looked at here: opening it to
    // append would make an empty file that a failed write then leaves behind.
    WIN32_FILE_ATTRIBUTE_DATA existing;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &existing)) {
        HANDLE probe = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            ShowOpenError(ports, path);
            return;
        }
        CloseHandle(probe);
        if (existing.nFileSizeLow > 0 || existing.nFileSizeHigh > 0) {
            char question[1024];
            snprintf(question, sizeof question, LoadResString(IDS_OVERWRITE_FILE).c_str(), path);
            if (AskRolloverOrders(ports, RolloverQuestion::kExportOverwrite, question, IDS_ATTENTION,
                                  MB_OKCANCEL | MB_ICONWARNING, IDCANCEL) != IDOK) {
                return;
            }
        }
    }
    if (const DWORD error = ReplaceFileWhole(path, text.data(), static_cast<DWORD>(text.size()))) {
        SetLastError(error);
        ShowOpenError(ports, path);
    }
    TellLeftOut(ports, leftOut);
}
