// The sample book (an INI file whose section [Market] describes the terminal's market): read into the
// simulated terminal by the main job and by the tests that run the module on the same book.
#pragma once

#include <string>
#include <vector>

#include "hostsim.h"

namespace sample_book {

std::string ReadBook(const std::string& book, const char* section, const char* key, const char* fallback);
int ReadBookInt(const std::string& book, const char* section, const char* key, int fallback);
std::vector<std::string> SplitText(const std::string& text, char separator);
// The class that lists the security code; empty when none does.
std::string ClassOfSecurity(const HostMarket& market, const std::string& secCode);
void LoadInstruments(const std::string& book, const std::string& firm, HostMarket& market);
// The prices move: the model's price by security code and the securities' quotes alike.
void SetQuotes(HostMarket& market, const std::string& secCode, double price);
void LoadActiveOrders(const std::string& book, const std::string& firm, HostMarket& market);
void LoadMarket(const std::string& book, HostMarket& market);
// The currency market of the FX rollover (its keys "Fx..." of [Market]), added when the day opens it:
// its swap classes, the swaps with their legs, base prices and settle codes, its trade accounts, and
// margin clients with money positions in several currencies. The codes of those clients are returned.
std::vector<std::string> LoadFxMarket(const std::string& book, HostMarket& market);
// "SEC=PRICE,...": the model's prices and the quotes.
void SetPrices(HostMarket& market, const std::string& text);

}  // namespace sample_book
