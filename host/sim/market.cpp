/*
 * Keeps the tables of a simulated terminal and hands them out in the binary row layouts the module
 * reads. The Add and Set methods fill the containers, RowCount and CopyRow serve them by table id
 * and row index, and PublishTransaction links a form's fields into pointers. Served rows point
 * into the market's own strings and lists, so these must stay put while a copied row is in use.
 * Several lookups keep indexes that are built on first use and extended or rebuilt later. Classes
 * go in first: a security joins its class's list only then, and forms and parameters cannot be
 * added without one.
 */
#include "market.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Clears the whole field before copying, so no bytes of an earlier, longer text remain, and copies
// at most size - 1 characters so that a zero ends the field. A ten-character text in an 8-byte
// field keeps its first seven. The size must be at least 1, because size - 1 would wrap around at
// zero.
void SetText(char* field, size_t size, const std::string& text) {
    memset(field, 0, size);
    memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Takes the size from the array type, so a field whose length changes in the row layout needs no
// change at the callers. It binds to real arrays only; a plain pointer has to go through the
// three-argument form.
template <size_t N>
void SetText(char (&field)[N], const std::string& text) {
    SetText(field, N, text);
}

// For rows served byte for byte, with nothing filled in afterwards. The caller's row size has to
// equal the row type exactly, which catches a caller built on a layout of another size, and on
// false the buffer is left untouched.
template <class Row>
bool CopyPlain(const std::vector<Row>& rows, int rowSize, int rowIndex, void* buffer) {
    if (rowSize != static_cast<int>(sizeof(Row)) || rowIndex < 0 || rowIndex >= static_cast<int>(rows.size())) {
        return false;
    }
    memcpy(buffer, &rows[rowIndex], sizeof(Row));
    return true;
}

// A row copied once, straight into the caller's buffer (a row of its type), where `complete` then sets
// the fields the terminal fills from its own storage: the module reads a hundred thousand rows at a time,
// and a terminal does not copy each of them twice.
template <class Row, class Complete>
bool CopyInto(const Row& source, void* buffer, Complete complete) {
    // The raw copy comes first and `complete` second: the other way round, the copy would
    // overwrite the pointers just set.
    memcpy(buffer, &source, sizeof(Row));
    complete(*static_cast<Row*>(buffer));
    return true;
}

// Rows of tables 9, 10, 12 and 13 carry a pointer to the firm's text instead of the code.
template <class Entry>
bool CopyWithFirm(const std::vector<Entry>& rows, int rowSize, int rowIndex, void* buffer) {
    using Row = decltype(Entry::row);
    // The size to match is that of the inner row, not of the entry, which also holds the firm's
    // string.
    if (rowSize != static_cast<int>(sizeof(Row)) || rowIndex < 0 || rowIndex >= static_cast<int>(rows.size())) {
        return false;
    }
    const Entry& entry = rows[rowIndex];
    // The pointer leads into the entry's own string, so it is good only while that entry stays
    // where it is; adding a row to the vector can move it.
    return CopyInto(entry.row, buffer, [&](Row& row) { row.firmCode = entry.firm.c_str(); });
}

// Adds a row and records its owner in the list shared by orders, stop orders, negotiated deals and
// trades, from which FindOrderOwner answers. The firm and the client-side code go into the row,
// each cut to its field, while the client's code goes to the owner list alone. The returned
// reference holds until another row is added to the same table.
template <class Row>
Row& MarkOwner(std::vector<Row>& rows, std::vector<SimOrderOwner>& owners, const std::string& firm,
               const std::string& client, const std::string& clientSideCode) {
    // The braces follow the member order of the owner record, not the parameter order: the client
    // comes last here.
    owners.push_back({firm, clientSideCode, client});
    rows.emplace_back();
    Row& row = rows.back();
    SetText(row.firmCode, firm);
    SetText(row.clientSideCode, clientSideCode);
    return row;
}

}  // namespace

// One name serves as both the API name and the file name. The values wait as strings and become
// pointers only in PublishTransaction, so a field changed after that has to be published again.
SimTransField& SimTransForm::AddField(const std::string& apiName, int id,
                                      std::vector<std::pair<std::string, std::string>> values) {
    fields.emplace_back();
    SimTransField& field = fields.back();
    SetText(field.field.apiName, apiName);
    SetText(field.field.fileName, apiName);
    field.field.id = id;
    field.values = std::move(values);
    return field;
}

// ----- filling

SimFirm& HostMarket::AddFirm(const std::string& code, const std::string& name, const std::string& classList) {
    firms.emplace_back();
    SimFirm& firm = firms.back();
    SetText(firm.row.code, code);
    // Without a name the code is shown in its place.
    SetText(firm.row.name, name.empty() ? code : name);
    firm.classList = classList;
    return firm;
}

// A class is known by its position: ownIndex repeats the row's index in the table, and securities
// refer back to the class by that number. Removing or reordering classes afterwards would leave
// those numbers pointing at other rows.
SimClass& HostMarket::AddClass(const std::string& code, const std::string& name, const std::string& firm) {
    classes.emplace_back();
    SimClass& cls = classes.back();
    cls.row.ownIndex = static_cast<int32_t>(classes.size() - 1);
    SetText(cls.row.code, code);
    SetText(cls.row.name, name.empty() ? code : name);
    SetText(cls.row.firmCode, firm);
    cls.row.rights = kClassTradeRight;
    return cls;
}

// An unknown class is no error here: the security then enters the table with class index -1 and is
// in no class's list, so SecIndex cannot find it. Otherwise its table index goes into the class's
// list, which CopyRow serves and SecIndex searches.
SimSecurity& HostMarket::AddSecurity(const std::string& classCode, const std::string& code,
                                     const std::string& shortName) {
    const int classIndex = ClassIndex(classCode);
    securities.emplace_back();
    SimSecurity& sec = securities.back();
    const int index = static_cast<int>(securities.size() - 1);
    sec.row.ownIndex = index;
    SetText(sec.row.code, code);
    SetText(sec.row.name, shortName.empty() ? code : shortName);
    SetText(sec.row.shortName, shortName.empty() ? code : shortName);
    // The row has 16 bits for the class index, enough for indexes up to 32767; the -1 of an
    // unknown class survives the cast.
    sec.row.classIndex = static_cast<int16_t>(classIndex);
    sec.row.lotSize = 1;
    sec.row.strike = -1;
    // Index 0 is a real security, so -1 marks the absence of an underlying until AddDerivative
    // sets one.
    sec.row.underlyingIndex = -1;
    if (classIndex >= 0) classes[classIndex].securities.push_back(index);
    return sec;
}

SimSecurity& HostMarket::AddDerivative(const std::string& classCode, const std::string& code, int type,
                                       const std::string& baseClass, const std::string& baseCode, int expiry) {
    // The base is looked up before the new security is added, so it must already be in the market.
    // Otherwise the index stays -1, while the underlying's class and code are still written as
    // text. An empty base class skips the lookup.
    const int baseIndex = baseClass.empty() ? -1 : SecIndex(baseClass, baseCode);
    SimSecurity& sec = AddSecurity(classCode, code);
    sec.row.type = static_cast<uint16_t>(type);
    sec.row.expiryDate = expiry;
    SetText(sec.row.underlyingClass, baseClass);
    SetText(sec.row.underlyingCode, baseCode);
    sec.row.underlyingIndex = baseIndex;
    return sec;
}

SimTradeAccount& HostMarket::AddTradeAccount(const std::string& firm, const std::string& code,
                                             const std::string& classList) {
    tradeAccounts.emplace_back();
    SimTradeAccount& account = tradeAccounts.back();
    account.firm = firm;
    account.row.inUse = 1;
    SetText(account.row.code, code);
    account.classList = classList;
    return account;
}

SimFirmId& HostMarket::AddFirmId(const std::string& firm, const std::string& text) {
    firmIds.emplace_back();
    SimFirmId& row = firmIds.back();
    SetText(row.row.firmCode, firm);
    row.text = text;
    return row;
}

SimClient& HostMarket::AddClient(const std::string& firm, const std::string& code, const std::string& name) {
    clients.emplace_back();
    SimClient& client = clients.back();
    client.firm = firm;
    client.code = code;
    client.name = name;
    // The code list feeds the client codes table and the default list of client names, and a code
    // enters it once. Code C1 under firms F1 and F2 gives two clients but one listed code.
    bool listed = false;
    for (const auto& known : clientCodes) listed = listed || known == code;
    if (!listed) clientCodes.push_back(code);
    return client;
}

// Throws std::out_of_range when the class is unknown, because ClassIndex then gives -1 and `at`
// sees it as a huge index. A form's place in its class's list is the position PublishTransaction
// takes.
SimTransForm& HostMarket::AddTransaction(const std::string& classCode, int kind, int flags) {
    SimClass& cls = classes.at(ClassIndex(classCode));
    cls.transactions.emplace_back();
    SimTransForm& form = cls.transactions.back();
    form.desc.kind = kind;
    form.desc.flags = flags;
    form.desc.enabled = 1;
    return form;
}

namespace {
// Fields added this way have id 0 and are told apart by their name and role bits.
void AddRoleField(SimTransForm& form, const char* name, int roles) { form.AddField(name, 0).field.roleFlags = roles; }

// The action a form performs is its name, which transaction files write as their ACTION; it is no field of
// the form.
void AddAction(SimTransForm& form, const char* action) { SetText(form.desc.actionName, action); }

// A negotiated-deal form's fields by role, as the module fills them in.
void AddNegDealFields(SimTransForm& form, int kind) {
    // The order of this list is the order in which the published form shows the fields.
    static const std::pair<const char*, int> kFields[] = {
        {"CLASSCODE", 0x800},     {"SECCODE", 0x1},       {"ACCOUNT", 0x1000},       {"CLIENT_CODE", 0x400000},
        {"PARTNER", 0x1000000},   {"OPERATION", 0x40000}, {"PRICE", 0x10000},        {"QUANTITY", 0x20000},
        {"SETTLE_CODE", 0x10000000}, {"MATCHREF", 0x20000000}};
    AddAction(form, "NEW_NEG_DEAL");
    for (const auto& field : kFields) AddRoleField(form, field.first, field.second);
    // Kinds 3 to 5 get a rate and a term on top of the ten common fields, and kinds 3 and 4 also a
    // refund rate below: kind 1 ends with 10 fields, kind 5 with 12 and kind 3 with 13.
    if (kind >= 3) {
        AddRoleField(form, "REPORATE", 0x4000000);
        AddRoleField(form, "REPOTERM", 0x8);
    }
    if (kind == 3 || kind == 4) AddRoleField(form, "REFUNDRATE", 0x40);
}
}  // namespace

// Builds a class with one negotiated-deal form for each valid kind and ORs the kind's mask into
// the class flags, so that flags and forms agree. Kinds outside 1 to 5 are skipped. The class is
// found again by its code at each step, so the code must be new: with a duplicate, the forms would
// go to the first class that has it.
SimClass& HostMarket::AddRepoClass(const std::string& code, const std::string& firm, const std::vector<int>& kinds,
                                   bool exchange) {
    AddClass(code, code, firm);
    struct KindForm {
        int64_t mask;
        int number;
        int flags;
    };
    // One entry per kind, kind 1 first, read with kind - 1. Kinds 1 and 2 share the number 96 and
    // the form flags and differ in the mask, where kind 2 has kind 1's bit and one more. That
    // extra bit lies above the low 32, hence the 64-bit mask.
    static const KindForm kForms[] = {{0x100, 96, 0x8},           {0x200000000LL | 0x100, 96, 0x8},
                                      {0x80, 0, 0x8000},          {0x1000, 133, 0x20000000},
                                      {0x40, 126, 0x20000000}};
    for (int kind : kinds) {
        if (kind < 1 || kind > 5) continue;
        const KindForm& k = kForms[kind - 1];
        SimTransForm& form = AddTransaction(code, k.number, k.flags);
        form.desc.value148 = exchange ? 10007 : 10006;
        form.desc.extra = 1;
        AddNegDealFields(form, kind);
        // Only kind 4 has this field, which is given an id instead of role bits. It brings the
        // form to 14 fields.
        if (kind == 4) form.AddField("DISCOUNT", 454);
        SimClass& cls = classes.at(ClassIndex(code));
        cls.row.flags |= k.mask;
    }
    // One kill form serves all kinds of the class, so it is added once, after the loop. With an
    // empty list of kinds the class gets no forms at all.
    if (!kinds.empty()) {
        SimTransForm& kill = AddTransaction(code, 0, 2);
        kill.desc.extra = 1;
        AddAction(kill, "KILL_NEG_DEAL");
        AddRoleField(kill, "ORDER_KEY", 0x4000);
    }
    SimClass& cls = classes.at(ClassIndex(code));
    cls.row.flags2 |= 0x400;
    return cls;
}

// The whole descriptor is zeroed before the two texts go in, so whatever the caller leaves alone
// reads as zero. The class must exist, or `at` throws.
HOST_CLASS_PARAM_DESC& HostMarket::AddClassParam(const std::string& classCode, const std::string& name,
                                                 const std::string& caption) {
    SimClass& cls = classes.at(ClassIndex(classCode));
    cls.params.emplace_back();
    HOST_CLASS_PARAM_DESC& desc = cls.params.back();
    memset(&desc, 0, sizeof desc);
    SetText(desc.name, name);
    SetText(desc.caption, caption);
    return desc;
}

namespace {
// The counter is shared by all markets in the process, so two additions never get the same number,
// even in different markets. An index built for one market's rows therefore shows as stale against
// a version taken later in another.
uint64_t NextPositionsVersion() {
    static uint64_t version = 0;
    return ++version;
}

// A terminal keeps the rows of one firm and client (or derivatives code) together in its tables, and the
// module's walk over a client's rows relies on it: a new row goes after the last row of its owner, or at
// the end when the owner has none yet, so the rows of one owner stay in the order they came in.
template <class Entry, class OwnerOf>
Entry& AddGrouped(std::vector<Entry>& rows, const std::string& firm, const std::string& owner, OwnerOf ownerOf) {
    // The owner as its row's field keeps it: cut to the field.
    auto same = [&](const Entry& row) {
        // The accessor returns the field by reference, which keeps its array type; through a
        // pointer, sizeof would give the size of the pointer and not of the field.
        const auto& field = ownerOf(row);
        const size_t n = strnlen(field, sizeof field);
        // With an 8-byte field, a ten-character owner was stored as its first seven characters, so
        // seven are compared here. Comparing the full text would miss the owner's earlier rows and
        // break the grouping.
        return n == std::min(owner.size(), sizeof field - 1) && memcmp(field, owner.data(), n) == 0 && row.firm == firm;
    };
    // Searching from the end makes the first hit the owner's last row. With rows A1 and B1, a new
    // row of A lands between them: B1 moves to the next index, and references to rows taken
    // earlier no longer hold.
    for (size_t i = rows.size(); i-- > 0;) {
        if (!same(rows[i])) continue;
        return *rows.emplace(rows.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }
    rows.emplace_back();
    return rows.back();
}
}  // namespace

SimMoneyPosition& HostMarket::AddMoneyPosition(const std::string& firm, const std::string& client,
                                               const std::string& tag, const std::string& currency, int limitKind,
                                               double balance) {
    // A new number makes RowsOf rebuild at its next lookup, for money and security positions
    // alike, since both indexes compare the same version.
    positionsVersion = NextPositionsVersion();
    SimMoneyPosition& position =
        AddGrouped(moneyPositions, firm, client, [](const SimMoneyPosition& row) -> const auto& { return row.row.clientCode; });
    position.firm = firm;
    SetText(position.row.clientCode, client);
    SetText(position.row.currency, currency);
    SetText(position.row.tag, tag);
    position.row.limitKind = limitKind;
    position.row.leverage = -1;
    // The balance is kept in the currency's smallest unit: 12.34 with two decimals is stored as
    // 1234. Rounding removes the error of the binary product, which could leave it a hair off the
    // whole number.
    position.row.values[2] = std::round(balance * std::pow(10.0, CurrencyDecimals(currency)));
    return position;
}

SimDepoPosition& HostMarket::AddDepoPosition(const std::string& firm, const std::string& client,
                                             const std::string& account, const std::string& secCode, int limitKind,
                                             double balance) {
    positionsVersion = NextPositionsVersion();
    SimDepoPosition& position =
        AddGrouped(depoPositions, firm, client, [](const SimDepoPosition& row) -> const auto& { return row.row.clientCode; });
    position.firm = firm;
    SetText(position.row.clientCode, client);
    SetText(position.row.tradeAccount, account);
    SetText(position.row.secCode, secCode);
    position.row.limitKind = limitKind;
    // Unlike a money balance, the quantity is stored unscaled; ModelClientParam multiplies it by
    // the price.
    position.row.values[2] = balance;
    return position;
}

// Rows are grouped by firm and trade account here, not by client. The positions version stays as
// it is, because the owner indexes cover only money and security positions.
SimHolding& HostMarket::AddHolding(const std::string& firm, const std::string& account, const std::string& secCode,
                                   int netPosition) {
    SimHolding& holding =
        AddGrouped(holdings, firm, account, [](const SimHolding& row) -> const auto& { return row.row.tradeAccount; });
    holding.firm = firm;
    SetText(holding.row.tradeAccount, account);
    SetText(holding.row.secCode, secCode);
    holding.row.netPosition = netPosition;
    return holding;
}

// Also registers the client, so a client with several margin rows, for instance one per tag, has
// as many entries in the client list, while the code list keeps one. The limit kind is not a
// parameter: it stays at the record's default until the caller sets it, and FindMarginClient
// matches on it.
SimMarginClient& HostMarket::AddMarginClient(const std::string& firm, const std::string& code, const std::string& tag,
                                             int clientType) {
    AddClient(firm, code);
    marginClients.emplace_back();
    SimMarginClient& client = marginClients.back();
    client.firm = firm;
    client.client = code;
    client.currency = "SUR";
    client.tag = tag;
    client.clientType = clientType;
    return client;
}

SimClientAccount& HostMarket::AddClientAccount(const std::string& firm, const std::string& code) {
    SimClientAccount& account =
        AddGrouped(clientAccounts, firm, code, [](const SimClientAccount& row) -> const auto& { return row.row.code; });
    account.firm = firm;
    SetText(account.row.code, code);
    return account;
}

HOST_ORDER_ROW& HostMarket::AddOrder(const std::string& firm, const std::string& client,
                                     const std::string& clientSideCode, bool active) {
    HOST_ORDER_ROW& row = MarkOwner(orders, orderOwners, firm, client, clientSideCode);
    row.flags = active ? kOrderActive : 0;
    return row;
}

HOST_STOP_ORDER_ROW& HostMarket::AddStopOrder(const std::string& firm, const std::string& client,
                                              const std::string& clientSideCode, bool active) {
    HOST_STOP_ORDER_ROW& row = MarkOwner(stopOrders, orderOwners, firm, client, clientSideCode);
    row.flags = active ? kOrderActive : 0;
    return row;
}

HOST_NEG_DEAL_ORDER_ROW& HostMarket::AddNegDealOrder(const std::string& firm, const std::string& client,
                                                     const std::string& clientSideCode, bool active) {
    HOST_NEG_DEAL_ORDER_ROW& row = MarkOwner(negDealOrders, orderOwners, firm, client, clientSideCode);
    row.flags = active ? kOrderActive : 0;
    return row;
}

HOST_TRADE_ROW& HostMarket::AddTrade(const std::string& firm, const std::string& client,
                                     const std::string& clientSideCode) {
    return MarkOwner(trades, orderOwners, firm, client, clientSideCode);
}

void HostMarket::SetSecParam(int secIndex, const std::string& name, double value) {
    // Appends and leaves an earlier setting of the same name in place, so repeated calls lengthen
    // the list that FindSecParam walks.
    secParams.push_back({secIndex, name, SimValueKind::kNumber, value, std::string()});
}

void HostMarket::SetSecParamInt(int secIndex, const std::string& name, int value) {
    // The integer travels as a double, which holds any 32-bit value exactly, and the kind records
    // that it was an integer.
    secParams.push_back({secIndex, name, SimValueKind::kInteger, static_cast<double>(value), std::string()});
}

void HostMarket::SetSecParamText(int secIndex, const std::string& name, const std::string& text) {
    secParams.push_back({secIndex, name, SimValueKind::kText, 0, text});
}

void HostMarket::SetClientParam(const std::string& firm, const std::string& client, const std::string& tag,
                                int limitKind, int code, double value, bool integer) {
    // The braces follow the record's member order, in which the integer flag comes before the
    // value, the reverse of the parameters.
    clientParams.push_back({firm, client, tag, limitKind, code, integer, value});
}

void HostMarket::SetPositionParam(const std::string& firm, const std::string& client, const std::string& tag,
                                  int limitKind, const std::string& secCode, const std::string& classCode, int code,
                                  double value, bool integer) {
    positionParams.push_back({firm, client, tag, limitKind, secCode, classCode, code, integer, value});
}

// ----- lookups

int HostMarket::FirmIndex(const std::string& code) const {
    for (size_t i = 0; i < firms.size(); ++i) {
        if (RowText(firms[i].row.code) == code) return static_cast<int>(i);
    }
    return -1;
}

// Gives the first class with the code, or -1 for none, which AddSecurity stores as it is and
// callers using `at` turn into an exception. The comparison is with the text in the row's field,
// so a code that SetText had to cut is not found by its full text.
int HostMarket::ClassIndex(const std::string& code) const {
    for (size_t i = 0; i < classes.size(); ++i) {
        if (RowText(classes[i].row.code) == code) return static_cast<int>(i);
    }
    return -1;
}

// Answers from a map of code to table index kept for each class, and falls back to walking the
// class's list. An unknown class or code gives -1. When a class lists a code twice, the first one
// wins, because emplace does not replace an entry.
int HostMarket::SecIndex(const std::string& classCode, const std::string& secCode) const {
    const int classIndex = ClassIndex(classCode);
    if (classIndex < 0) return -1;
    const std::vector<int32_t>& listed = classes[classIndex].securities;
    if (m_classSecurities.size() < classes.size()) m_classSecurities.resize(classes.size());
    ClassSecurities& index = m_classSecurities[classIndex];
    // Two sizes tell whether the map is stale. The size of the whole table is one of them, so
    // adding a security to one class makes the other classes rebuild their maps at their next
    // lookup too.
    if (index.listed != listed.size() || index.table != securities.size()) {
        index.byCode.clear();
        for (int i : listed) {
            // A listed number outside the table is left out, since reading its row would run past
            // the end.
            if (i >= 0 && i < static_cast<int>(securities.size())) index.byCode.emplace(RowText(securities[i].row.code), i);
        }
        index.listed = listed.size();
        index.table = securities.size();
    }
    auto found = index.byCode.find(secCode);
    // Equal sizes do not prove the map current: a code rewritten in place changes neither, so the
    // row itself has the last word.
    if (found != index.byCode.end() && RowText(securities[found->second].row.code) == secCode) return found->second;
    // A list rewritten in place is answered by a walk.
    for (int i : listed) {
        if (i >= 0 && i < static_cast<int>(securities.size()) && RowText(securities[i].row.code) == secCode) return i;
    }
    return -1;
}

// Different firms can use the same account code, so the firm has to match as well.
int HostMarket::TradeAccountIndex(const std::string& firm, const std::string& code) const {
    for (size_t i = 0; i < tradeAccounts.size(); ++i) {
        if (tradeAccounts[i].firm == firm && RowText(tradeAccounts[i].row.code) == code) return static_cast<int>(i);
    }
    return -1;
}

// The map is extended rather than rebuilt: m_firmClientsIndexed says how many clients it covers,
// and only those added since the last call go in. The pointer returned leads into the client list
// itself, so changes made through it are changes to the market.
SimClient* HostMarket::FindClient(const std::string& firm, const std::string& code) {
    // Fewer clients than indexed means the list was cut. Old entries could then name positions
    // past its end, so the map starts afresh.
    if (m_firmClientsIndexed > clients.size()) {
        m_firmClientIndex.clear();
        m_firmClientsIndexed = 0;
    }
    for (; m_firmClientsIndexed < clients.size(); ++m_firmClientsIndexed) {
        const SimClient& client = clients[m_firmClientsIndexed];
        // emplace keeps an existing entry, so of two clients with the same firm and code the
        // earlier one is found, as in the walk below.
        m_firmClientIndex.emplace(std::make_pair(client.firm, client.code), m_firmClientsIndexed);
    }
    auto found = m_firmClientIndex.find(std::make_pair(firm, code));
    if (found != m_firmClientIndex.end()) {
        SimClient& client = clients[found->second];
        if (client.firm == firm && client.code == code) return &client;
    }
    // A test that rewrote a client in place is answered by a walk.
    for (auto& client : clients) {
        if (client.firm == firm && client.code == code) return &client;
    }
    return nullptr;
}

// Ignores the firm: where several firms use a code, the client added first is returned. It works
// like FindClient, with a map and a counter of its own that are brought up to date inside this
// const method.
const SimClient* HostMarket::FindClientByCode(const std::string& code) const {
    if (m_clientsIndexed > clients.size()) {
        m_clientIndex.clear();
        m_clientsIndexed = 0;
    }
    for (; m_clientsIndexed < clients.size(); ++m_clientsIndexed) {
        m_clientIndex.emplace(clients[m_clientsIndexed].code, m_clientsIndexed);
    }
    auto found = m_clientIndex.find(code);
    if (found != m_clientIndex.end() && clients[found->second].code == code) return &clients[found->second];
    // A test that rewrote a client in place is answered by a walk.
    for (const SimClient& client : clients) {
        if (client.code == code) return &client;
    }
    return nullptr;
}

const SimSecParam* HostMarket::FindSecParam(int secIndex, const char* name) const {
    if (!name) return nullptr;
    // The latest setting wins, so a test can change a parameter by setting it again.
    for (auto it = secParams.rbegin(); it != secParams.rend(); ++it) {
        // Names are compared with regard to case, unlike the currencies in CrossRate.
        if (it->secIndex == secIndex && it->name == name) return &*it;
    }
    return nullptr;
}

int HostMarket::CurrencyDecimals(const std::string& currency) const {
    auto it = currencyDecimals.find(currency);
    // A currency with no entry counts as having two decimals, so AddMoneyPosition scales its
    // balance by 100.
    return it == currencyDecimals.end() ? 2 : it->second;
}

// Takes the first listed pair that fits in either direction, ignoring case, and inverts a reversed
// one: with USD to RUB at 80, RUB to USD gives 1 / 80 = 0.0125. A pair listed neither way gives 0,
// and so does a currency against itself unless it is listed.
double HostMarket::CrossRate(const std::string& from, const std::string& to) const {
    for (const auto& rate : crossRates) {
        if (_stricmp(rate.from.c_str(), from.c_str()) == 0 && _stricmp(rate.to.c_str(), to.c_str()) == 0) {
            return rate.rate;
        }
        // A zero rate cannot be inverted, so a reversed entry holding one is passed over and the
        // search goes on.
        if (_stricmp(rate.from.c_str(), to.c_str()) == 0 && _stricmp(rate.to.c_str(), from.c_str()) == 0 &&
            rate.rate != 0) {
            return 1.0 / rate.rate;
        }
    }
    return 0;
}

// A list set for the kind replaces the derived one entirely, even when it is empty. Otherwise
// clients and firms are named from the market's own data, and another kind gives an empty list.
std::vector<std::string> HostMarket::NameList(int kind) const {
    auto it = nameLists.find(kind);
    if (it != nameLists.end()) return it->second;
    std::vector<std::string> names;
    if (kind == kNameListClients) names = clientCodes;
    if (kind == kNameListFirms) {
        for (const auto& firm : firms) names.push_back(RowText(firm.row.code));
    }
    return names;
}

bool HostMarket::IsItemAllowed(const std::string& name, int kind) const {
    // Kinds 1 to 4 map to bits 0 to 3 of rightsFull, so kind 3 tests the value 4, and a set bit
    // allows every name of that kind. The range check has to come first, as a shift by a negative
    // count is undefined.
    if (kind >= 1 && kind <= 4 && (rightsFull & (1 << (kind - 1)))) return true;
    auto it = allowedItems.find(kind);
    return it != allowedItems.end() && it->second.count(name) > 0;
}

// ----- serving

int HostMarket::RowCount(int tableId) const {
    // The built-in ids come first, so a raw table stored under one of them is not counted. An id
    // with no table has 0 rows, and CopyRow relies on that to refuse it.
    switch (tableId) {
        case kTableFirms: return static_cast<int>(firms.size());
        case kTableClasses: return static_cast<int>(classes.size());
        case kTableSecurities: return static_cast<int>(securities.size());
        case kTableTradeAccounts: return static_cast<int>(tradeAccounts.size());
        case kTableClientCodes: return static_cast<int>(clientCodes.size());
        case kTableOrders: return static_cast<int>(orders.size());
        case kTableAccountPositions: return static_cast<int>(holdings.size());
        case kTableClientAccounts: return static_cast<int>(clientAccounts.size());
        case kTableMoneyPositions: return static_cast<int>(moneyPositions.size());
        case kTableSecurityPositions: return static_cast<int>(depoPositions.size());
        case kTableFirmIds: return static_cast<int>(firmIds.size());
        case kTableTrades: return static_cast<int>(trades.size());
        case kTableStopOrders: return static_cast<int>(stopOrders.size());
        case kTableNegDealOrders: return static_cast<int>(negDealOrders.size());
        default: {
            auto it = rawTables.find(tableId);
            return it == rawTables.end() ? 0 : static_cast<int>(it->second.rows.size());
        }
    }
}

// Returns false, with the buffer untouched, on a null buffer, an index out of range or a row size
// that does not suit the table. Lists are not copied with their row: the row gets a pointer into
// the market's own storage, so changing such a list can leave a row served earlier with a stale
// pointer.
bool HostMarket::CopyRow(int tableId, int rowSize, int rowIndex, void* buffer) const {
    if (!buffer || rowIndex < 0 || rowIndex >= RowCount(tableId)) return false;
    switch (tableId) {
        case kTableFirms: {
            if (rowSize != static_cast<int>(sizeof(HOST_FIRM_ROW))) return false;
            const std::string& list = firms[rowIndex].classList;
            return CopyInto(firms[rowIndex].row, buffer, [&](HOST_FIRM_ROW& row) {
                // An empty list goes out as a null pointer with length 0, not as a pointer to an
                // empty string.
                row.classList = list.empty() ? nullptr : list.c_str();
                row.classListLength = static_cast<int64_t>(list.size());
            });
        }
        case kTableClasses: {
            if (rowSize != static_cast<int>(sizeof(HOST_CLASS_ROW))) return false;
            const auto& list = classes[rowIndex].securities;
            return CopyInto(classes[rowIndex].row, buffer, [&](HOST_CLASS_ROW& row) {
                // The row type has a plain pointer, so const is cast away here although the reader
                // gets the market's own array. Writing through it would change the class's list.
                row.securities = list.empty() ? nullptr : const_cast<int32_t*>(list.data());
                row.securityCount = row.securityCapacity = static_cast<int32_t>(list.size());
            });
        }
        case kTableSecurities: {
            if (rowSize != static_cast<int>(sizeof(HOST_SEC_ROW))) return false;
            const auto& list = securities[rowIndex].elements;
            return CopyInto(securities[rowIndex].row, buffer, [&](HOST_SEC_ROW& row) {
                row.elements = list.empty() ? nullptr : const_cast<void*>(static_cast<const void*>(list.data()));
                row.elementCount = row.elementCapacity = static_cast<int32_t>(list.size());
            });
        }
        case kTableTradeAccounts: {
            if (rowSize != static_cast<int>(sizeof(HOST_TRD_ACC_ROW))) return false;
            const std::string& list = tradeAccounts[rowIndex].classList;
            return CopyInto(tradeAccounts[rowIndex].row, buffer, [&](HOST_TRD_ACC_ROW& row) {
                row.classList = list.empty() ? nullptr : list.c_str();
                row.classListLength = static_cast<int64_t>(list.size());
            });
        }
        case kTableClientCodes: {
            // The row is a bare text, so the size is a limit and not a layout to match, and a
            // longer code is cut to it. Sizes below 1 are refused because SetText needs room for
            // the final zero.
            if (rowSize <= 0) return false;
            SetText(static_cast<char*>(buffer), static_cast<size_t>(rowSize), clientCodes[rowIndex]);
            return true;
        }
        case kTableFirmIds: {
            if (rowSize != static_cast<int>(sizeof(HOST_FIRM_ID_ROW))) return false;
            const auto& id = firmIds[rowIndex];
            // A missing text differs from an empty one: the flag alone decides between null and a
            // pointer, whatever the string holds.
            return CopyInto(id.row, buffer,
                            [&](HOST_FIRM_ID_ROW& row) { row.text = id.hasText ? id.text.c_str() : nullptr; });
        }
        case kTableOrders: return CopyPlain(orders, rowSize, rowIndex, buffer);
        case kTableAccountPositions: return CopyWithFirm(holdings, rowSize, rowIndex, buffer);
        case kTableClientAccounts: return CopyWithFirm(clientAccounts, rowSize, rowIndex, buffer);
        case kTableMoneyPositions: return CopyWithFirm(moneyPositions, rowSize, rowIndex, buffer);
        case kTableSecurityPositions: return CopyWithFirm(depoPositions, rowSize, rowIndex, buffer);
        case kTableTrades: return CopyPlain(trades, rowSize, rowIndex, buffer);
        case kTableStopOrders: return CopyPlain(stopOrders, rowSize, rowIndex, buffer);
        case kTableNegDealOrders: return CopyPlain(negDealOrders, rowSize, rowIndex, buffer);
        default: {
            // `at` cannot throw here: for an unknown id RowCount gives 0, so the index check at
            // the top has already returned.
            const SimRawTable& table = rawTables.at(tableId);
            const auto& row = table.rows[rowIndex];
            // A raw row holds its own bytes and may be shorter than the size declared for its
            // table; it is refused, as the copy would read past its end.
            if (rowSize != table.rowSize || row.size() < static_cast<size_t>(rowSize)) return false;
            memcpy(buffer, row.data(), static_cast<size_t>(rowSize));
            return true;
        }
    }
}

// Turns a form's strings into the linked pointers of a descriptor. Everything is rebuilt on each
// call, so fields and values added since the last one appear. The descriptor belongs to the form,
// and publishing again refreshes it in place. A class index or position out of range gives null.
const HOST_TRANS_DESC* HostMarket::PublishTransaction(int classIndex, int position) {
    if (classIndex < 0 || classIndex >= static_cast<int>(classes.size())) return nullptr;
    auto& forms = classes[classIndex].transactions;
    if (position < 0 || position >= static_cast<int>(forms.size())) return nullptr;
    SimTransForm& form = forms[position];
    form.fieldPointers.clear();
    for (auto& field : form.fields) {
        field.pairs.clear();
        // The pairs hold bare pointers to the characters of the value strings, so a value that is
        // changed later calls for publishing again.
        for (auto& value : field.values) field.pairs.push_back({&value.first[0], &value.second[0]});
        field.pairPointers.clear();
        // Addresses are taken only after every pair is in: a container that grows may move its
        // elements, which would leave the earlier pointers dangling.
        for (auto& pair : field.pairs) field.pairPointers.push_back(&pair);
        field.field.valuePairCount = static_cast<int16_t>(field.pairs.size());
        field.field.valuePairs = field.pairPointers.empty() ? nullptr : field.pairPointers.data();
        form.fieldPointers.push_back(&field.field);
    }
    form.desc.fields = form.fieldPointers.empty() ? nullptr : form.fieldPointers.data();
    form.desc.fieldCount = form.desc.fieldCapacity = static_cast<int32_t>(form.fieldPointers.size());
    return &form.desc;
}

// A terminal finds a client's positions without walking the book. The index is built again when rows were
// added (in any market), removed or moved, or when a row it lists under the owner has another owner now,
// as the terminal's own index of positions is (entries_tables.cpp).
template <class Rows>
const std::vector<size_t>& HostMarket::RowsOf(OwnerRows& index, const Rows& rows, const std::string& firm,
                                              const std::string& client) const {
    // Reading stops at the end of the field, so a text that fills it without a closing zero is
    // still taken correctly.
    auto clientOf = [&](size_t i) {
        const auto& field = rows[i].row.clientCode;
        return std::string(field, strnlen(field, sizeof field));
    };
    // Notes the state it was built from beside the row numbers, for the comparison below. The
    // numbers are pushed in table order, so each owner's list comes out ascending.
    auto build = [&] {
        index.rows.clear();
        index.version = positionsVersion;
        index.data = rows.data();
        index.size = rows.size();
        for (size_t i = 0; i < rows.size(); ++i) index.rows[{rows[i].firm, clientOf(i)}].push_back(i);
    };
    // The version alone would miss rows erased directly from the table, which change the size but
    // take no new number.
    if (index.version != positionsVersion || index.data != rows.data() || index.size != rows.size()) build();
    auto found = index.rows.find({firm, client});
    // A row edited in place changes none of the three marks, so the rows found are checked against
    // the owner asked for. The cost grows with that owner's rows and not with the table.
    if (found != index.rows.end() && !std::all_of(found->second.begin(), found->second.end(), [&](size_t i) {
            return rows[i].firm == firm && clientOf(i) == client;
        })) {
        build();
        found = index.rows.find({firm, client});
    }
    // The method returns a reference, so an owner without rows needs an empty list that outlives
    // the call. A reference into the index, in turn, lasts only until the next rebuild.
    static const std::vector<size_t> none;
    return found != index.rows.end() ? found->second : none;
}

const std::vector<size_t>& HostMarket::MoneyRowsOf(const std::string& firm, const std::string& client) const {
    return RowsOf(m_moneyOwners, moneyPositions, firm, client);
}

const std::vector<size_t>& HostMarket::DepoRowsOf(const std::string& firm, const std::string& client) const {
    return RowsOf(m_depoOwners, depoPositions, firm, client);
}

// Works out a margin parameter by its code. Without a matching margin record it returns false and
// leaves both outputs alone. Codes that need only the record are answered first, as integers; the
// others wait for the client's positions to be valued and are not flagged as integers.
bool HostMarket::ModelClientParam(const std::string& firm, const std::string& client, const std::string& tag,
                                  int limitKind, int code, double* value, bool* integer) const {
    const SimMarginClient* found = FindMarginClient(firm, client, tag, limitKind);
    if (!found) return false;
    const SimMarginClient& m = *found;
    *integer = true;
    // The types need no valuation of the client's positions.
    switch (code) {
        case 77: *value = m.marketType; return true;
        case 58: *value = m.clientType; return true;
        case 79:
        case 80: *value = 1; return true;
        case 78: *value = m.clientType == 5 ? 3 : 1; return true;
        default: break;
    }
    // v sums the signed values and g the absolute ones. Holdings of 100 at price 10 and -50 at
    // price 4 give v = 800 and g = 1200. With cash of 100 the assets are 900, so code 8 gives 900
    // / 1200 * 100 = 75; with an initial rate of 0.25 the start is 300, so code 57 gives 3.
    double v = 0, g = 0;
    for (size_t i : DepoRowsOf(firm, client)) {
        const SimDepoPosition& p = depoPositions[i];
        // A security without a price counts as worth 0 and adds to neither sum.
        auto price = prices.find(p.row.secCode);
        const double amount = p.row.values[2] * (price == prices.end() ? 0 : price->second);
        v += amount;
        g += amount < 0 ? -amount : amount;
    }
    const double assets = m.cash + v;
    const double start = g * m.initialRate;
    *integer = false;
    switch (code) {
        case 7: *value = assets; return true;
        case 52: *value = start; return true;
        case 53: *value = g * m.minRate; return true;
        case 54: *value = g * m.correctedRate; return true;
        // With no valued positions or a zero initial rate there is nothing to divide by. This code
        // then gives 0, while codes 70 and 71, the same ratio otherwise, give 100.
        case 57: *value = start > 0 ? assets / start : 0; return true;
        case 8: *value = g > 0 ? assets / g * 100 : 100; return true;
        case 70:
        case 71: *value = start > 0 ? assets / start : 100; return true;
        case 72: *value = start; return true;
        default: {
            // A value set on the record takes precedence over the modelled one.
            // ModelDerivativesParam is not handed the integer flag, so its answers keep the false
            // set above.
            auto derivatives = m.derivativesParams.find(code);
            if (derivatives == m.derivativesParams.end()) return ModelDerivativesParam(firm, client, limitKind, code, value);
            *value = derivatives->second;
            return true;
        }
    }
}

namespace {
// The separators keep neighbouring parts apart: firm AB with client C and firm A with client BC
// give different keys.
std::string MarginKey(const std::string& firm, const std::string& client, const std::string& tag, int limitKind) {
    return firm + '|' + client + '|' + tag + '|' + std::to_string(limitKind);
}
}  // namespace

// All four parts have to match. A map entry found at first is used only after its row has been
// compared with the request again, since rows can be edited or removed after the map was built. A
// miss rebuilds the map when it has fewer or more keys than there are rows, which is how an added
// row is noticed.
const SimMarginClient* HostMarket::FindMarginClient(const std::string& firm, const std::string& client,
                                                    const std::string& tag, int limitKind) const {
    const std::string key = MarginKey(firm, client, tag, limitKind);
    auto matches = [&](size_t i) {
        if (i >= marginClients.size()) return false;
        const SimMarginClient& m = marginClients[i];
        return m.firm == firm && m.client == client && m.tag == tag && m.limitKind == limitKind;
    };
    auto it = m_marginIndex.find(key);
    if (it != m_marginIndex.end() && matches(it->second)) return &marginClients[it->second];
    // The list changed since the index was built: build it again (the first row of a key counts).
    if (m_marginIndex.size() != marginClients.size() || it != m_marginIndex.end()) {
        m_marginIndex.clear();
        // Going backwards and overwriting leaves the lowest row number for a repeated key: if rows
        // 0 and 2 share one, 2 is written first and then replaced by 0.
        for (size_t i = marginClients.size(); i-- > 0;) {
            const SimMarginClient& m = marginClients[i];
            m_marginIndex[MarginKey(m.firm, m.client, m.tag, m.limitKind)] = i;
        }
        it = m_marginIndex.find(key);
        if (it != m_marginIndex.end()) return &marginClients[it->second];
    }
    return nullptr;
}

// Finds the client behind an order, stop order, negotiated deal or trade. MarkOwner records an
// owner once per row, and emplace ignores the repeats, so the map keeps one entry per firm and
// client-side code, naming the first record. The pointer leads into the owner list and may not
// outlast its next change.
const std::string* HostMarket::FindOrderOwner(const std::string& firm, const std::string& clientSideCode) const {
    if (m_ownersIndexed > orderOwners.size()) {
        m_ownerIndex.clear();
        m_ownersIndexed = 0;
    }
    for (; m_ownersIndexed < orderOwners.size(); ++m_ownersIndexed) {
        const SimOrderOwner& owner = orderOwners[m_ownersIndexed];
        m_ownerIndex.emplace(owner.firm + "|" + owner.clientSideCode, m_ownersIndexed);
    }
    auto found = m_ownerIndex.find(firm + "|" + clientSideCode);
    if (found == m_ownerIndex.end() || found->second >= orderOwners.size()) return nullptr;
    const SimOrderOwner& owner = orderOwners[found->second];
    // A test that rewrote an owner in place is answered by a walk.
    if (owner.firm != firm || owner.clientSideCode != clientSideCode) {
        for (const SimOrderOwner& other : orderOwners) {
            if (other.firm == firm && other.clientSideCode == clientSideCode) return &other.client;
        }
        return nullptr;
    }
    return &owner.client;
}

// ----- derivatives

SimSecurity& HostMarket::AddFutures(const std::string& classCode, const std::string& code,
                                    const std::string& baseClass, const std::string& baseCode, int expiry) {
    // The underlying has to be in the market already, or the future is left with underlying index
    // -1.
    return AddDerivative(classCode, code, 3, baseClass, baseCode, expiry);
}

SimSecurity& HostMarket::AddOption(const std::string& classCode, const std::string& code, const std::string& baseClass,
                                   const std::string& baseCode, int expiry, bool call) {
    SimSecurity& sec = AddDerivative(classCode, code, 4, baseClass, baseCode, expiry);
    // The bit is set for a call and left alone otherwise. The strike is still the -1 from
    // AddSecurity, for the caller to fill in.
    if (call) sec.row.flags |= 4;
    return sec;
}

// The extra values are written through the reference that AddHolding returned after placing the
// row. That reference, like the one returned here, holds only until the next holding is added.
SimHolding& HostMarket::AddHoldingEx(const std::string& firm, const std::string& account, const std::string& secCode,
                                     int netPosition, int activeBuy, int activeSell, int rowKey) {
    SimHolding& holding = AddHolding(firm, account, secCode, netPosition);
    holding.row.value64 = activeBuy;
    holding.row.value68 = activeSell;
    holding.row.value36 = rowKey;
    return holding;
}

// Updates the first row of the account whose value26 is 0 and adds one when there is none, so
// repeated calls change one row instead of piling up new ones. Rows of the account with another
// value26 are left alone.
SimClientAccount& HostMarket::SetFutCoefficient(const std::string& firm, const std::string& account,
                                                double coefficient) {
    for (SimClientAccount& row : clientAccounts) {
        if (row.firm != firm || std::string(row.row.code, strnlen(row.row.code, sizeof row.row.code)) != account) {
            continue;
        }
        if (row.row.value26 != 0) continue;
        // The coefficient is kept in hundredths. 1.15 * 100 comes out just below 115 in binary,
        // and a plain cast would make it 114.
        row.row.value44 = static_cast<int32_t>(std::lround(coefficient * 100));
        return row;
    }
    // AddClientAccount puts the new row after the account's other rows, so the grouping of the
    // table holds.
    SimClientAccount& row = AddClientAccount(firm, account);
    row.row.value26 = 0;
    row.row.value44 = static_cast<int32_t>(std::lround(coefficient * 100));
    return row;
}

// Answers true for everything while quotes are not limited to requests, even for a null name or a
// bad index. Otherwise a null name, an index outside the table or a security without a valid class
// counts as not requested.
bool HostMarket::IsQuoteRequested(int secIndex, const char* name) const {
    if (!quotesOnRequest) return true;
    if (!name || secIndex < 0 || secIndex >= static_cast<int>(securities.size())) return false;
    const HOST_SEC_ROW& sec = securities[secIndex].row;
    if (sec.classIndex < 0 || sec.classIndex >= static_cast<int>(classes.size())) return false;
    const HOST_CLASS_ROW& cls = classes[sec.classIndex].row;
    const std::string classCode(cls.code, strnlen(cls.code, sizeof cls.code));
    const std::string secCode(sec.code, strnlen(sec.code, sizeof sec.code));
    // Both requests are needed: the security by class and code, and the parameter by class and
    // name. Parameters are requested for a whole class, so one request covers each requested
    // security in it.
    return requestedSecurities.count(classCode + "|" + secCode) != 0 &&
           requestedClassParams.count(classCode + "|" + name) != 0;
}

// The index is built at the first lookup and then used as long as m_indexed is set. Hits are not
// compared with the list again, so whatever changes the list has to clear that flag, or lookups
// would answer from old positions.
const SimDiscount* SimDiscountList::FindDiscount(const std::string& firm, const std::string& client, const std::string& code,
                                         int limitKind) const {
    if (!m_indexed) {
        m_index.clear();
        for (size_t i = 0; i < size(); ++i) {
            const SimDiscount& d = Base::operator[](i);
            // Of several discounts with the same four parts, the first in the list counts, as
            // emplace keeps the entry already there.
            m_index.emplace(std::make_tuple(d.firm, d.client, d.code, d.limitKind), i);
        }
        m_indexed = true;
    }
    auto found = m_index.find(std::make_tuple(firm, client, code, limitKind));
    return found == m_index.end() ? nullptr : &Base::operator[](found->second);
}
