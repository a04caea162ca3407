/*
 * Turns the filter's choices into display text from string resources, each part on its own.
 */
#include "closing/orders/close_filter.h"

#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "resources/resource.h"

std::string CLOSE_FILTER::MarketsText() const {
    // With only fx and derivatives set, the loop below gives their two names joined by a comma;
    // with no flag set the text is empty.
    if (stock && fx && derivatives) return LoadResString(IDS_ALL_POSITIONS);
    std::string text;
    const std::pair<bool, int> kinds[] = {{stock, IDS_STOCK_POSITIONS}, {fx, IDS_FX_POSITIONS},
                                          {derivatives, IDS_DERIVATIVES_POSITIONS}};
    for (const auto& kind : kinds) {
        if (!kind.first) continue;
        if (!text.empty()) text += ", ";
        text += LoadResString(kind.second);
    }
    return text;
}

std::string CLOSE_FILTER::ClientTypesText() const {
    if (withUnifiedCash && withoutUnifiedCash) return std::string();
    // With neither flag set this gives the text for clients without a unified position.
    return LoadResString(withUnifiedCash ? IDS_WITH_UCP : IDS_WITHOUT_UCP);
}

std::string CLOSE_FILTER::FirmsText() const {
    const HOST_INDEX_SET& set = firms.GetSet();
    const int count = CFrontClient::GetIndexSetCount(&set);
    if (count <= 0) return std::string();
    std::string text = LoadResString(IDS_FIRMS) + ":";
    if (set.invert == 1) text += LoadResString(IDS_EXCLUDE);
    // Shows at most five names: seven firms give five and then an ellipsis. A missing name is
    // replaced because appending a null pointer to a string is undefined.
    for (int i = 0; i < count && i < 5; ++i) {
        const char* name = firms.GetSelectedName(i);
        text += i == 0 ? " " : ", ";
        text += name ? name : "(null)";
    }
    if (count > 5) text += ", ...";
    return text;
}
