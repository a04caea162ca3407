#include "closing/ui/close_execution.h"

#include <ctime>
#include <set>
#include <string>

#include "store/storage_controller.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/support/module_clock.h"
#include "framework/support/notices.h"
#include "model/margin_row_values.h"
#include "resources/resource.h"
#include "settings/notice_channels.h"

void LogClosingPortfolios(std::set<FIRM_CLIENT_TAG>& clients, const CLOSING_PORTS& ports) {
    if (CVantrel_NoticeChannels::GetSaveToDB(1)) {
        const time_t now = ModuleNow();
        tm local = {};
        localtime_s(&local, &now);
        const int time = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
        // The log is the audit of whom the calculation found beyond its trigger: a client whose orders
        // the risk manager removed from the list, or who had nothing closable, is logged all the same.
        for (const FIRM_CLIENT_TAG& client : clients) {
            CVantrel_MarginRow* row = FindClientMarginRow(ports.store, client);
            if (!row) continue;
            if (ports.delivery.EnqueuePortfolioLog(CVantrel_MarginRowDBValues(*row), time)) continue;
            const std::string text = FormatResText(IDS_CLOSING_LOG_NOT_QUEUED, client.GetClientCode());
            LogWrite(2, "LogClosingPortfolios", __LINE__, "%s", text.c_str());
            PostNotice(text.c_str(), kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(),
                       false);
        }
        // The audit is on the disk before the orders go: a power cut while they do loses none of it.
        ports.delivery.FlushKeptRecords();
    }
    clients.clear();
}
