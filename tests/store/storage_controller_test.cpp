// The storage controller's numbering and bounds, and the status-change journal: each pass's changes
// appended to its log, the whole file written at shut-down, both read back after what the list holds,
// damaged and cut files and logs, and files that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/margin_row.h"
#include "store/margin_row_index.h"
#include "store/storage_controller.h"
#include "failing_disk.h"
#include "framework/support/logger.h"
#include "host_test.h"
#include "temp_folder.h"

namespace {

CVantrel_MoveOrder Order(int secIndex, const char* client, int state = kMoveOrderPrepared) {
    CVantrel_MoveOrder order(0, 1, 0, 0, 0, secIndex);
    order.SetClientCode(client);
    order.SetState(state);
    return order;
}

TEST(StorageOrders, EachFamilyNumbersItsPairsFromZero) {
    CVantrel_StorageController storage;
    const ORDER_PAIR_KEY* first = storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(1, "C1"), Order(1, "D1")));
    const ORDER_PAIR_KEY* second = storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(1, "C1"), Order(1, "D1")));
    const ORDER_PAIR_KEY* margin =
        storage.AddMarginOrderPair({new CVantrel_MoveOrder(Order(2, "C2")), new CVantrel_MoveOrder(Order(2, "D2"))});
    ASSERT_TRUE(first && second && margin);
    EXPECT_EQ(*first, ORDER_PAIR_KEY(0, 1));
    EXPECT_EQ(*second, ORDER_PAIR_KEY(2, 3));
    EXPECT_EQ(*margin, ORDER_PAIR_KEY(0, 1));
    const CVantrel_MoveOrder* a = storage.FindById(2);
    const CVantrel_MoveOrder* b = storage.FindById(3);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetNextNumber(), 3);
    EXPECT_EQ(a->GetPartnerNumber(), -1);
    EXPECT_EQ(b->GetPartnerNumber(), 2);
    EXPECT_EQ(b->GetNextNumber(), -1);
    EXPECT_EQ(storage.FindMarginOrder(1)->GetPartnerNumber(), 0);
    // Invalid orders are not found.
    storage.FindById(0)->SetValid(false);
    EXPECT_EQ(storage.FindById(0), nullptr);
    // A pair deleted twice: the record stays, the second delete removes nothing.
    EXPECT_TRUE(storage.DeleteMoveOrderPair(2, 3));
    EXPECT_TRUE(storage.DeleteMoveOrderPair(2, 3));
    EXPECT_FALSE(storage.DeleteMoveOrderPair(2, 4));
    EXPECT_EQ(storage.GetMoveOrders().size(), 2u);
    EXPECT_TRUE(storage.DeleteMarginOrderPair(0, 1));
    EXPECT_TRUE(storage.GetMarginOrders().empty());
}

TEST(StorageOrders, CountingPreparedFirstOrders) {
    CVantrel_StorageController storage;
    CVantrel_MoveOrder withReference = Order(7, "C1");
    withReference.SetReference("R1");
    storage.AddMoveOrderPair(MOVE_ORDER_PAIR(withReference, Order(7, "C1")));      // 0 counted, 1 a follow-up
    storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(7, "C1", kMoveOrderSent), Order(7, "C1")));  // sent
    storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(7, "C2"), Order(7, "C1")));      // another client
    storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(8, "C1"), Order(7, "C1")));      // another security
    storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(7, "C1"), Order(7, "C1")));      // 8 counted
    std::set<int> numbers;
    EXPECT_EQ(storage.CountPreparedMoveOrders(7, "C1", nullptr, &numbers), 2);
    EXPECT_EQ(numbers, (std::set<int>{0, 8}));
    EXPECT_EQ(storage.CountPreparedMoveOrders(7, "C1", "R1", nullptr), 1);
}

TEST(StorageOrders, EarlyRowsAreBoundedAndRepliesAndDealsFindTheirFamily) {
    CVantrel_StorageController storage;
    HOST_NEG_DEAL_ORDER_ROW row = {};
    for (int64_t number = 1; number <= 10001; ++number) storage.AddEarlyDeal(number, "EQRP", row);
    EXPECT_EQ(storage.CountEarlyDeals(), 10001u);
    storage.AddEarlyDeal(20000, "EQRP", row);
    EXPECT_EQ(storage.CountEarlyDeals(), 10001u);
    EXPECT_EQ(storage.FindEarlyDeal(1, "EQRP"), nullptr);
    EXPECT_NE(storage.FindEarlyDeal(2, "EQRP"), nullptr);
    EXPECT_EQ(storage.FindEarlyDeal(2, "EQRP2"), nullptr);

    storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(1, "C1"), Order(1, "D1")));
    storage.SetRequestOrder(55, 1);
    storage.SetDealOrder(900, "EQRP", 0);
    EXPECT_EQ(storage.FindMoveOrderByRequest(55), storage.FindById(1));
    EXPECT_EQ(storage.FindMarginOrderByRequest(55), nullptr);
    EXPECT_EQ(storage.FindMoveOrderByDeal(900, "EQRP"), storage.FindById(0));
    EXPECT_EQ(storage.FindMoveOrderByDeal(900, "EQRQ"), nullptr);
}

TEST(StorageTables, SourcesByWindowType) {
    CVantrel_StorageController storage;
    EXPECT_EQ(storage.GetTableSource(kTableStatusChanges), &storage.GetStatusChanges());
    EXPECT_EQ(storage.GetTableSource(kTablePositionOrders), &storage.GetMoveOrders());
    EXPECT_EQ(storage.GetTableSource(kTableMarginRollover), nullptr);
}

// The status changes of a long day: windows point at the entries, so none may move while the list grows
// by thousands, and they come back in the order they were made; a cleared list takes new ones.
TEST(StatusChangeList, EntriesStayWhereTheyWereMadeAndInTheirOrderAsTheListGrows) {
    STATUS_CHANGE_LIST list;
    std::vector<const CVantrel_StatusChange*> made;
    for (int i = 0; i < 2000; ++i) {
        const std::string client = "C" + std::to_string(i);
        made.push_back(&list.emplace_back("MC0001", client.c_str(), 4, i % 2, 20240131, 101500, 3, 1.5, i % 3, 0.75));
    }
    ASSERT_EQ(list.size(), made.size());
    EXPECT_EQ(&list.front(), made.front());
    EXPECT_EQ(&list.back(), made.back());
    size_t at = 0;
    for (const CVantrel_StatusChange& entry : static_cast<const STATUS_CHANGE_LIST&>(list)) {
        ASSERT_LT(at, made.size());
        EXPECT_EQ(&entry, made[at]) << at;
        EXPECT_EQ(entry.clientCode, "C" + std::to_string(at)) << at;
        EXPECT_EQ(entry.sequenceNumber, made.front()->sequenceNumber + static_cast<int32_t>(at)) << at;
        ++at;
    }
    EXPECT_EQ(at, made.size());
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_STREQ(list.emplace_back("MC0001", "AFTER", 4, 0, 20240131, 101500, 3, 1.5, 1, 0.75).clientCode, "AFTER");
    EXPECT_EQ(list.size(), 1u);
}

// ----- the journal

// Rows created in an order and looked up in another each time, so that the lookups go to the index
// rather than to the rows looked up before: each row is found as soon as it is created, while the index
// grows and after the rows were cleared, and a row not created yet is not found. Rows created in key
// order join the index only when a lookup needs it or a row comes between them.
class StorageRowsTest : public HostTest {};

TEST_F(StorageRowsTest, EveryRowIsFoundFromItsCreationOnAndNoneBefore) {
    // Codes of three digits sort as their numbers.
    const auto code = [](int i) {
        char text[8];
        snprintf(text, sizeof text, "R%03d", i);
        return std::string(text);
    };
    std::vector<std::string> scattered, inKeyOrder, gapsFilledLater;
    for (int i = 0; i < 120; ++i) {
        scattered.push_back(code(i * 37 % 120));
        inKeyOrder.push_back(code(i));
        if (i % 7 != 3) gapsFilledLater.push_back(code(i));
    }
    for (int i = 115; i >= 0; i -= 7) gapsFilledLater.push_back(code(i));
    for (const auto* clientsOfCase : {&scattered, &inKeyOrder, &gapsFilledLater}) {
        const std::vector<std::string>& clients = *clientsOfCase;
        SCOPED_TRACE(clientsOfCase == &scattered    ? "scattered"
                     : clientsOfCase == &inKeyOrder ? "in key order"
                                                    : "gaps filled later");
        const size_t lookupEvery = clientsOfCase == &scattered ? 1 : 16;
        CVantrel_StorageController storage;
        std::mt19937 random(81);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first rows" : "rows after a clear");
            std::vector<CVantrel_MarginRow*> made;
            for (size_t i = 0; i < clients.size(); ++i) {
                made.push_back(storage.FindOrCreateMarginRow("MC0001", clients[i].c_str(), "", 0, -1, true));
                ASSERT_NE(made.back(), nullptr);
                // Rows in key order are looked up after every sixteenth, so that a few wait for the index.
                if ((i + 1) % lookupEvery && i + 1 != clients.size()) continue;
                std::vector<size_t> order(clients.size());
                for (size_t j = 0; j < order.size(); ++j) order[j] = j;
                std::shuffle(order.begin(), order.end(), random);
                for (size_t j : order) {
                    CVantrel_MarginRow* found = storage.FindItem("MC0001", clients[j].c_str(), "", 0);
                    ASSERT_EQ(found, j <= i ? made[j] : nullptr) << "after " << clients[i] << ": " << clients[j];
                }
            }
            storage.ClearMarginRows();
        }
    }
}

// The index asked for room its memory cannot give (a table of 2^59 bytes) throws and stays as it was:
// every row added before is still found, and so is every row added after.
TEST_F(StorageRowsTest, AnIndexRefusedMemoryKeepsFindingItsRows) {
    std::vector<std::unique_ptr<CVantrel_MarginRow>> rows;
    MarginRowIndex index;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const std::string code = "G" + std::to_string(rows.size());
            rows.push_back(std::make_unique<CVantrel_MarginRow>("MC0001", code.c_str(), "", 0, -1));
            ASSERT_TRUE(index.Add(rows.back().get()));
        }
    };
    const auto expectAllFound = [&] {
        for (const auto& row : rows) {
            const MarginRowIndex::Key key{row->GetClientCode(), row->GetFirmIndex(), row->GetTagIndex(), row->GetKind()};
            EXPECT_EQ(index.Find(key), row.get()) << row->GetClientCode();
        }
    };
    add(45);
    EXPECT_THROW(index.Reserve(size_t{1} << 56), std::bad_alloc);
    EXPECT_EQ(index.Size(), rows.size());
    expectAllFound();
    add(45);
    expectAllFound();
}

// A pass's generation, which the rows it reports carry as their pass mark and with their request
// argument, comes round to the generation of a pass long gone after 65534 passes: the store says so the
// once, and the row that pass reported carries neither its mark nor its argument any more, which the
// pass of the same generation would take for its own.
TEST_F(StorageRowsTest, AGenerationThatComesRoundFindsNoRowMarkedByThePassOfTheSameGeneration) {
    CVantrel_StorageController storage;
    ASSERT_TRUE(storage.StartPass());
    const uint16_t reported = storage.PassGeneration();
    storage.NotePassFirm("MC0001", "SUR", "");
    CVantrel_MarginRow* row = storage.FindOrCreatePassRow("MC0001", PADDED_CLIENT_CODE("C001"), "", 0, 5);
    ASSERT_NE(row, nullptr);
    row->SetPassMark(reported);
    EXPECT_EQ(storage.RequestArgOf(*row), 5);
    int cameRound = 0;
    for (int pass = 0; pass < 65534; ++pass) cameRound += storage.StartPass() ? 0 : 1;
    EXPECT_EQ(cameRound, 1);
    ASSERT_EQ(storage.PassGeneration(), reported);
    EXPECT_EQ(row->GetPassMark(), 0);
    EXPECT_EQ(storage.RequestArgOf(*row), -1);
}

// Each row's client (its code and firm) joins the clients the store knows, once, whether the rows come
// in their order, the other way round or after a clear, with clients of several rows, the same code in
// two firms one after the other, and clients known before any row.
TEST_F(StorageRowsTest, EveryRowsClientIsKnownOnceWhateverTheOrderOfTheRows) {
    struct Made {
        const char* firm;
        const char* client;
        const char* tag;
        int kind;
    };
    const std::vector<Made> inOrder = {{"MC0001", "A1", "", 0}, {"MC0001", "A1", "T2", 0}, {"MC0001", "B1", "", 0},
                                       {"MC0002", "B1", "", 0}, {"MC0001", "C1", "", 0},   {"MC0002", "D1", "", 0},
                                       {"MC0001", "A1", "", 2}, {"MC0001", "E1", "", 2}};
    const std::set<std::string> expected = {"A1/MC0001", "B1/MC0001", "B1/MC0002", "C1/MC0001",
                                            "D1/MC0001", "D1/MC0002", "E1/MC0001"};
    const std::vector<Made> backwards(inOrder.rbegin(), inOrder.rend());
    for (const std::vector<Made>* rows : {&inOrder, &backwards}) {
        SCOPED_TRACE(rows == &inOrder ? "in order" : "backwards");
        CVantrel_StorageController storage;
        storage.AddClient(FIRM_CLIENT("MC0001", "D1"));
        for (int round = 0; round < 2; ++round) {
            for (const Made& made : *rows) {
                ASSERT_NE(storage.FindOrCreateMarginRow(made.firm, made.client, made.tag, made.kind, -1, true), nullptr);
            }
            std::set<std::string> known;
            for (const FIRM_CLIENT& client : storage.GetClients()) {
                EXPECT_TRUE(known.insert(std::string(client.GetClientCode()) + "/" + client.GetFirmCode()).second);
            }
            EXPECT_EQ(known, expected) << "round " << round;
            storage.ClearMarginRows();
        }
    }
}

// Whether an entry read back is one a status change can be: a client type of one byte, the spot or the
// derivatives view, a date of the calendar, a time of day.
bool PossibleJournalEntry(const CVantrel_StatusChange& entry) {
    static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = entry.date / 10000, month = entry.date / 100 % 100, day = entry.date % 100;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const bool date = year >= 1601 && year <= 30827 && month >= 1 && month <= 12 && day >= 1 &&
                      day <= kMonthDays[month - 1] - (month == 2 && !leap ? 1 : 0);
    const bool time = entry.time >= 0 && entry.time / 10000 < 24 && entry.time / 100 % 100 < 60 &&
                      entry.time % 100 < 60;
    return entry.clientType >= 0 && entry.clientType <= 255 && (entry.view == 0 || entry.view == 1) && date && time;
}

std::string BytesFromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    }
    return bytes;
}

class JournalTest : public HostTest {
protected:
    void PrepareTest() override { storage_testing::SetJournalPath(folder.File("Vantrel.dat")); }
    void FinishTest() override {
        storage_testing::SetJournalPath("");
        storage_testing::SetJournalOpenRetries(10, nullptr);
        storage_testing::SetJournalFoldBytes(0);
        storage_testing::SetJournalFoldSteps(nullptr);
        storage_testing::SetJournalSlices(nullptr);
        storage_testing::SetJournalLockedCuts(nullptr);
        CloseLogger();
        logger_testing::SetLogFileName("");
    }

    CVantrel_StatusChange& Add(CVantrel_StorageController& storage, const char* client, int view, int level) {
        storage.GetStatusChanges().emplace_back("MC0001", client, 4, view, 20240131, 101500, 3, 1.5, level, 0.75);
        return storage.GetStatusChanges().back();
    }
    // The clients of the journal's entries in file order, as a restart reads them.
    std::vector<std::string> JournalClients() const {
        CVantrel_StorageController reader;
        reader.LoadStatusChanges();
        std::vector<std::string> clients;
        for (const CVantrel_StatusChange& entry : reader.GetStatusChanges()) clients.push_back(entry.clientCode);
        return clients;
    }
    // The journal's last write dated long ago, so that a write after it shows.
    void AgeJournal() const {
        HANDLE file = CreateFileA(folder.File("Vantrel.dat").c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &kLongAgo));
        CloseHandle(file);
    }
    bool JournalWrittenSinceAged() const {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!GetFileAttributesExA(folder.File("Vantrel.dat").c_str(), GetFileExInfoStandard, &data)) return true;
        return CompareFileTime(&data.ftLastWriteTime, &kLongAgo) != 0;
    }
    std::string LogPath() const { return folder.File("Vantrel.dat.log"); }
    std::string LogBytes() const { return ReadFileBytes(LogPath()); }
    bool LogExists() const { return GetFileAttributesA(LogPath().c_str()) != INVALID_FILE_ATTRIBUTES; }
    // The log's size, looked up without opening it: a reader that holds the log while a fold runs keeps
    // the fold from putting the log's cut in its place, and the fold fails.
    uint64_t LogSize() const {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!GetFileAttributesExA(LogPath().c_str(), GetFileExInfoStandard, &data)) return 0;
        return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    // The files beside the journal whose names begin with `stem`.
    std::vector<std::string> FilesLike(const std::string& stem) const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(folder.File(stem + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }
    // The journal's files and those beside it, by name, as a kill at this moment leaves them.
    std::map<std::string, std::string> JournalFiles() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : FilesLike("Vantrel")) files[name] = ReadFileBytes(folder.File(name));
        return files;
    }
    void PutJournalFiles(const std::map<std::string, std::string>& files) const {
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        for (const auto& file : files) WriteFileBytes(folder.File(file.first), file.second);
    }
    // The bytes of a journal of these clients, as a shut-down writes it.
    std::string JournalOf(const std::vector<const char*>& clients) {
        storage_testing::SetJournalPath(folder.File("Other.dat"));
        CVantrel_StorageController writer;
        for (const char* client : clients) Add(writer, client, 0, 1);
        EXPECT_TRUE(writer.SaveStatusChanges());
        storage_testing::SetJournalPath(folder.File("Vantrel.dat"));
        const std::string bytes = ReadFileBytes(folder.File("Other.dat"));
        DeleteFileA(folder.File("Other.dat").c_str());
        return bytes;
    }
    // A session that read the journal at start and journalled passes of these clients.
    void JournalPasses(const std::vector<std::vector<const char*>>& passes) {
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        for (const auto& pass : passes) {
            for (const char* client : pass) Add(session, client, 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
        }
    }
    // Waits until `done` as the terminal's thread waits between passes: its messages run meanwhile, the
    // journal's slices on their timer among them.
    static bool WaitBetweenPasses(const std::function<bool()>& done, DWORD milliseconds = 10000) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > milliseconds) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
        return true;
    }
    static bool WaitBetweenPasses(HANDLE event) {
        return WaitBetweenPasses([event] { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; });
    }
    static constexpr FILETIME kLongAgo = {0x12345678u, 0x01c00000u};
    std::string JournalBytes() const {
        std::ifstream file(folder.File("Vantrel.dat"), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    TempFolder folder;
};

TEST_F(JournalTest, EntriesReadBackAfterTheListsOwnWithNewNumbers) {
    CVantrel_StorageController writer;
    const CVantrel_StatusChange& a = Add(writer, "C001", 0, 1);
    Add(writer, "LONGCLIENTCODE123", 1, 0);
    Add(writer, "C003", 0, 2);
    EXPECT_EQ(writer.GetStatusChanges().back().sequenceNumber, a.sequenceNumber + 2);
    EXPECT_STREQ(writer.GetStatusChanges().begin()->clientCode, "C001");
    EXPECT_STREQ(std::next(writer.GetStatusChanges().begin())->clientCode, "LONGCLIENTCO");
    ASSERT_TRUE(writer.SaveStatusChanges());

    CVantrel_StorageController reader;
    Add(reader, "X1", 0, 0);
    const int last = Add(reader, "X2", 0, 0).sequenceNumber;
    ASSERT_TRUE(reader.LoadStatusChanges());
    ASSERT_EQ(reader.GetStatusChanges().size(), 5u);
    auto it = std::next(reader.GetStatusChanges().begin(), 2);
    for (const CVantrel_StatusChange& written : writer.GetStatusChanges()) {
        const CVantrel_StatusChange& read = *it++;
        EXPECT_STREQ(read.clientCode, written.clientCode);
        EXPECT_STREQ(read.firmCode, "MC0001");
        EXPECT_EQ(read.view, written.view);
        EXPECT_EQ(read.clientType, 4);
        EXPECT_EQ(read.date, 20240131);
        EXPECT_EQ(read.time, 101500);
        EXPECT_EQ(read.previousLevel, 3);
        EXPECT_DOUBLE_EQ(read.previousValue, 1.5);
        EXPECT_EQ(read.newLevel, written.newLevel);
        EXPECT_DOUBLE_EQ(read.newValue, 0.75);
        EXPECT_GT(read.sequenceNumber, last);
    }
    // A copy keeps its number.
    CVantrel_StatusChange copy = reader.GetStatusChanges().back();
    EXPECT_EQ(copy.sequenceNumber, reader.GetStatusChanges().back().sequenceNumber);
}

// Each field of an entry lies where the journal and its log have always held it, whatever its value: the
// file's entry is a data object of its eleven fields in their order (the number, date, time, firm, client,
// view, client type, previous level and value, new level and value), and a log record holds its kind, the
// codes in 16 bytes each, the date, time, view, client type and both levels in 4, both values in 8 and
// the checksum. A journal of those bytes, as the module always wrote them, and the log read back whole.
TEST_F(JournalTest, AnEntrysFieldsLieWhereTheJournalAndItsLogAlwaysHeldThem) {
    struct Case {
        const char* firm;
        const char* client;
        int type, view, date, time, previousLevel;
        double previousValue;
        int newLevel;
        double newValue;
    };
    const Case cases[] = {
        {"FIRM01", "C7", 7, 0, 20240131, 101502, 2, 1.25, 3, -0.5},
        {"MC0001X", "CLIENT000012", 255, 1, 20231229, 235959, -1, kStatusValueNone, 0, 1e-3},
    };
    const auto put32 = [](std::string* bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
    };
    const auto putDouble = [&](std::string* bytes, double value) {
        uint64_t bits;
        memcpy(&bits, &value, 8);
        put32(bytes, static_cast<uint32_t>(bits));
        put32(bytes, static_cast<uint32_t>(bits >> 32));
    };
    const auto putCode = [](std::string* bytes, const char* code) {
        std::string slot(code);
        slot.resize(16, '\0');
        *bytes += slot;
    };
    SimDataWriter list;
    std::string records;
    {
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        for (const Case& c : cases) {
            const CVantrel_StatusChange& entry =
                session.GetStatusChanges().emplace_back(c.firm, c.client, c.type, c.view, c.date, c.time,
                                                        c.previousLevel, c.previousValue, c.newLevel, c.newValue);
            list.Composite(SimDataWriter()
                               .Long(entry.sequenceNumber)
                               .Long(c.date)
                               .Long(c.time)
                               .String(c.firm)
                               .String(c.client)
                               .Long(c.view)
                               .Long(c.type)
                               .Long(c.previousLevel)
                               .Double(c.previousValue)
                               .Long(c.newLevel)
                               .Double(c.newValue));
            std::string record;
            put32(&record, 1);
            putCode(&record, c.firm);
            putCode(&record, c.client);
            for (const int value : {c.date, c.time, c.view, c.type, c.previousLevel, c.newLevel}) put32(&record, value);
            putDouble(&record, c.previousValue);
            putDouble(&record, c.newValue);
            records += record;
        }
        ASSERT_TRUE(session.SaveChangedStatusChanges());
        const std::string log = LogBytes();
        ASSERT_EQ(log.size(), 32 + 80 * std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(log.substr(32 + 80 * i, 76), records.substr(76 * i, 76)) << "the log's record " << i;
        }
        ASSERT_TRUE(session.SaveStatusChanges());
    }
    const std::vector<uint8_t> file = SimDataWriter().Composite(list).Composite(SimDataWriter()).Bytes();
    EXPECT_EQ(JournalBytes(), std::string(file.begin(), file.end()));
    // Each entry read back takes a new number, after those taken before.
    const auto readBack = [&](const char* what) {
        CVantrel_StorageController reader;
        int number = CVantrel_StatusChange("F", "C", 0, 0, 20240131, 0, 0, 0, 0, 0).sequenceNumber;
        reader.LoadStatusChanges();
        ASSERT_EQ(reader.GetStatusChanges().size(), std::size(cases)) << what;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const CVantrel_StatusChange& entry = reader.GetStatusChanges()[i];
            EXPECT_STREQ(entry.firmCode, c.firm) << what;
            EXPECT_STREQ(entry.clientCode, c.client) << what;
            EXPECT_EQ(entry.clientType, c.type) << what;
            EXPECT_EQ(entry.view, c.view) << what;
            EXPECT_EQ(entry.date, c.date) << what;
            EXPECT_EQ(entry.time, c.time) << what;
            EXPECT_EQ(entry.previousLevel, c.previousLevel) << what;
            EXPECT_EQ(entry.previousValue, c.previousValue) << what;
            EXPECT_EQ(entry.newLevel, c.newLevel) << what;
            EXPECT_EQ(entry.newValue, c.newValue) << what;
            EXPECT_GT(entry.sequenceNumber, number) << what;
            number = entry.sequenceNumber;
        }
    };
    readBack("the journal");
    // The same entries from the log alone, as a kill leaves them before the journal was ever written.
    DeleteFileA(folder.File("Vantrel.dat").c_str());
    {
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        for (const Case& c : cases) {
            session.GetStatusChanges().emplace_back(c.firm, c.client, c.type, c.view, c.date, c.time, c.previousLevel,
                                                    c.previousValue, c.newLevel, c.newValue);
        }
        ASSERT_TRUE(session.SaveChangedStatusChanges());
    }
    readBack("the log");
}

TEST_F(JournalTest, EmptyJournalAndMissingFile) {
    CVantrel_StorageController storage;
    EXPECT_FALSE(storage.LoadStatusChanges());
    ASSERT_TRUE(storage.SaveStatusChanges());
    EXPECT_TRUE(storage.LoadStatusChanges());
    EXPECT_TRUE(storage.GetStatusChanges().empty());
    WriteFileBytes(folder.File("Vantrel.dat"), "");
    EXPECT_FALSE(storage.LoadStatusChanges());
}

TEST_F(JournalTest, DamagedJournalKeepsWhatWasReadAndSaysWhereItStopped) {
    const std::string log = folder.File("module.log");
    logger_testing::SetLogFileName(log);
    int level = 1;
    InitLogger(&level);
    CVantrel_StorageController writer;
    Add(writer, "C001", 0, 1);
    Add(writer, "C002", 0, 1);
    Add(writer, "C003", 0, 1);
    ASSERT_TRUE(writer.SaveStatusChanges());
    // The third entry's firm code turns into a number: its reading fails at its fourth field.
    std::string bytes = JournalBytes();
    const size_t third = bytes.find("C003");
    ASSERT_NE(third, std::string::npos);
    const size_t firm = bytes.rfind("MC0001", third);
    ASSERT_NE(firm, std::string::npos);
    bytes[firm - 6] = 3;
    WriteFileBytes(folder.File("Vantrel.dat"), bytes);
    CVantrel_StorageController reader;
    EXPECT_FALSE(reader.LoadStatusChanges());
    EXPECT_EQ(reader.GetStatusChanges().size(), 2u);
    CloseLogger();
    // The lines go to the host's log sink while it has one, else to the file.
    std::ifstream file(log);
    std::stringstream text;
    if (file) text << file.rdbuf();
    for (const HostCall& call : sim.CallsTo(host_entry::LogSink)) text << call.args << "\n";
    EXPECT_NE(text.str().find("reading stopped at field 4 of entry 3"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("2 entries kept"), std::string::npos) << text.str();
}

// Damage anywhere: no crash, no hang, no object left open, and every entry that lies wholly before
// the first damaged byte is read.
TEST_F(JournalTest, MutatedJournalsNeverCrashNorHangAndKeepWhatPrecedesTheDamage) {
    CVantrel_StorageController writer;
    // Where each entry ends in the file: a journal of the first k entries ends with the empty second
    // object's 6 bytes after them.
    std::vector<size_t> ends = {0};
    for (int i = 0; i < 6; ++i) {
        Add(writer, ("C00" + std::to_string(i)).c_str(), i % 2, i % 3);
        ASSERT_TRUE(writer.SaveStatusChanges());
        ends.push_back(JournalBytes().size() - 6);
    }
    const std::string original = JournalBytes();
    auto intactBefore = [&](size_t damage) {
        size_t entries = 0;
        while (damage >= 6 && entries + 1 < ends.size() && ends[entries + 1] <= damage) ++entries;
        return entries;
    };
    std::mt19937 random(20240131);
    int failed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = original;
        size_t at = random() % bytes.size();
        switch (round % 4) {
            case 0: bytes.resize(at); break;                                 // cut
            case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;  // flipped bit
            case 2: {                                                        // a raised length or count
                at &= ~size_t(3);
                const uint32_t raised = random() % 2 ? 0x7FFFFFFFu : static_cast<uint32_t>(random());
                if (at + 4 <= bytes.size()) memcpy(&bytes[at], &raised, 4);
                break;
            }
            default: bytes.insert(at, std::string(1 + random() % 9, static_cast<char>(random())));  // garbage
        }
        WriteFileBytes(folder.File("Vantrel.dat"), bytes);
        CVantrel_StorageController reader;
        if (!reader.LoadStatusChanges()) ++failed;
        ASSERT_LE(reader.GetStatusChanges().size(), 6u + 9u) << round;
        ASSERT_GE(reader.GetStatusChanges().size(), intactBefore(at)) << round;
        for (const CVantrel_StatusChange& entry : reader.GetStatusChanges()) {
            ASSERT_TRUE(PossibleJournalEntry(entry))
                << round << ": " << entry.clientCode << " type " << entry.clientType << ", view " << entry.view
                << ", date " << entry.date << ", time " << entry.time;
        }
        if (!reader.GetKeptJournalPath().empty()) {
            ASSERT_EQ(ReadFileBytes(reader.GetKeptJournalPath()), bytes) << round;
            DeleteFileA(reader.GetKeptJournalPath().c_str());
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_EQ(sim.Data().LiveObjects(), 0u);
}

// An entry whose client type, view, date or time no status change can have (damaged journals gave type
// 33554433, view 8388609, date 20186114, time 1073843324) is left out; the entries around it are read, and
// one notice names the journal, how many were left out and the first of them.
class JournalNoticeTest : public JournalTest {
protected:
    void PrepareTest() override {
        JournalTest::PrepareTest();
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    }
};

TEST_F(JournalNoticeTest, EntriesNoStatusChangeCanHaveAreLeftOutAndSaid) {
    const struct {
        int type, view, date, time;
        bool possible;
    } cases[] = {
        {33554433, 0, 20240131, 101500, false}, {-1, 0, 20240131, 101500, false},
        {4, 8388609, 20240131, 101500, false},  {4, -1, 20240131, 101500, false},
        {4, 1, 20186114, 101500, false},        {4, 0, 20240230, 101500, false},
        {4, 0, 0, 101500, false},               {4, 0, 20240131, 1073843324, false},
        {4, 0, 20240131, -1, false},            {4, 0, 20240131, 240000, false},
        {4, 0, 20240131, 106000, false},        {4, 1, 20240131, 101560, false},
        {255, 1, 20240229, 235959, true},       {0, 0, 19991231, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.view) + " " + std::to_string(c.date) + " " +
                     std::to_string(c.time));
        CVantrel_StorageController writer;
        Add(writer, "C001", 0, 1);
        writer.GetStatusChanges().emplace_back("MC0001", "C002", c.type, c.view, c.date, c.time, 3, 1.5, 1, 0.75);
        Add(writer, "C003", 1, 2);
        ASSERT_TRUE(writer.SaveStatusChanges());
        const size_t before = sim.MessageWindow().size();
        CVantrel_StorageController reader;
        EXPECT_TRUE(reader.LoadStatusChanges());
        std::vector<std::string> clients;
        for (const CVantrel_StatusChange& entry : reader.GetStatusChanges()) clients.push_back(entry.clientCode);
        if (c.possible) {
            EXPECT_EQ(clients, (std::vector<std::string>{"C001", "C002", "C003"}));
            EXPECT_EQ(sim.MessageWindow().size(), before);
            continue;
        }
        EXPECT_EQ(clients, (std::vector<std::string>{"C001", "C003"}));
        ASSERT_EQ(sim.MessageWindow().size(), before + 1);
        EXPECT_EQ(sim.MessageWindow()[before].text,
                  "The status change journal " + folder.File("Vantrel.dat") + " holds 1 entries with a client type, "
                  "view, date or time that no entry can have (the first: type " + std::to_string(c.type) + ", view " +
                  std::to_string(c.view) + ", date " + std::to_string(c.date) + ", time " + std::to_string(c.time) +
                  "); they are left out.");
    }
}

// A journal cut short: the entries before the cut are read, the file is kept under a dated name and
// the user told where and how many; the next journal is written as always.
TEST_F(JournalTest, JournalNotReadWholeIsKeptBesideIt) {
    CVantrel_StorageController writer;
    std::vector<size_t> ends;
    for (const char* client : {"C001", "C002", "C003", "C004", "C005"}) {
        Add(writer, client, 0, 1);
        ASSERT_TRUE(writer.SaveStatusChanges());
        ends.push_back(JournalBytes().size() - 6);
    }
    const std::string cut = JournalBytes().substr(0, ends[2] + 10);
    WriteFileBytes(folder.File("Vantrel.dat"), cut);
    CVantrel_StorageController reader;
    EXPECT_FALSE(reader.LoadStatusChanges());
    ASSERT_EQ(reader.GetStatusChanges().size(), 3u);
    EXPECT_STREQ(reader.GetStatusChanges().back().clientCode, "C003");
    const std::string kept = reader.GetKeptJournalPath();
    ASSERT_EQ(kept.compare(0, folder.File("Vantrel-").size(), folder.File("Vantrel-")), 0) << kept;
    EXPECT_EQ(kept.substr(kept.size() - 4), ".dat");
    EXPECT_EQ(ReadFileBytes(kept), cut);
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    const std::string& text = sim.MessageWindow()[0].text;
    EXPECT_NE(text.find(kept), std::string::npos) << text;
    EXPECT_NE(text.find(" 3"), std::string::npos) << text;

    Add(reader, "C006", 0, 1);
    ASSERT_TRUE(reader.SaveStatusChanges());
    EXPECT_EQ(ReadFileBytes(kept), cut);
    CVantrel_StorageController next;
    EXPECT_TRUE(next.LoadStatusChanges());
    EXPECT_EQ(next.GetStatusChanges().size(), 4u);
    EXPECT_TRUE(next.GetKeptJournalPath().empty());
}

// A journal another program holds is tried again; one held throughout is never overwritten: this
// run's entries go to a dated file beside it.
TEST_F(JournalTest, HeldJournalIsTriedAgainAndNeverOverwritten) {
    CVantrel_StorageController writer;
    Add(writer, "C001", 0, 1);
    Add(writer, "C002", 0, 1);
    ASSERT_TRUE(writer.SaveStatusChanges());
    const std::string journal = JournalBytes();
    auto hold = [&] {
        return CreateFileA(folder.File("Vantrel.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    HANDLE held = hold();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    int waits = 0;
    storage_testing::SetJournalOpenRetries(3, [&] {
        if (++waits == 2) CloseHandle(held);
    });
    CVantrel_StorageController reader;
    EXPECT_TRUE(reader.LoadStatusChanges());
    EXPECT_EQ(reader.GetStatusChanges().size(), 2u);
    EXPECT_EQ(waits, 2);

    held = hold();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Two tries in all: one wait between them.
    waits = 0;
    storage_testing::SetJournalOpenRetries(2, [&] { ++waits; });
    CVantrel_StorageController blocked;
    EXPECT_FALSE(blocked.LoadStatusChanges());
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(blocked.GetKeptJournalPath().empty());
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    Add(blocked, "C003", 0, 1);
    ASSERT_TRUE(blocked.SaveStatusChanges());
    ASSERT_EQ(sim.MessageWindow().size(), 2u);
    const std::string& text = sim.MessageWindow()[1].text;
    CloseHandle(held);
    EXPECT_EQ(JournalBytes(), journal);
    const size_t beside = text.find(folder.File("Vantrel-"));
    ASSERT_NE(beside, std::string::npos) << text;
    const std::string besidePath = text.substr(beside, text.find(".dat", beside) + 4 - beside);
    // The session's later writes go to the same file beside it, without a word more.
    held = hold();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Add(blocked, "C004", 0, 1);
    ASSERT_TRUE(blocked.SaveStatusChanges());
    CloseHandle(held);
    EXPECT_EQ(sim.MessageWindow().size(), 2u);
    EXPECT_EQ(JournalBytes(), journal);
    storage_testing::SetJournalPath(besidePath);
    CVantrel_StorageController later;
    EXPECT_TRUE(later.LoadStatusChanges());
    ASSERT_EQ(later.GetStatusChanges().size(), 2u);
    EXPECT_STREQ(later.GetStatusChanges().front().clientCode, "C003");
    EXPECT_STREQ(later.GetStatusChanges().back().clientCode, "C004");
}

// What a pass writes: once the journal was read (a write before would replace entries not read back
// yet), only when the list differs from the journal, and then only to the journal's log, whose appends
// a restart reads back after the file: entries added, the list emptied and filled again, and the list
// that held entries before the journal was read. The file itself is written only whole, at shut-down.
TEST_F(JournalTest, APassAppendsWhatTheJournalLacksOnceReadAndARestartReadsItBack) {
    CVantrel_StorageController earlier;
    Add(earlier, "A", 0, 1);
    Add(earlier, "B", 0, 1);
    ASSERT_TRUE(earlier.SaveStatusChanges());
    auto storage = std::make_unique<CVantrel_StorageController>();
    const struct {
        const char* step;
        std::function<void()> act;
        size_t records;  // appended to the log
        std::vector<std::string> journal;
    } steps[] = {
        {"a change before the journal is read", [&] { Add(*storage, "X", 0, 1); }, 0, {"A", "B"}},
        // The log empties the journal, then holds the whole list.
        {"the journal read after it", [&] { storage->LoadStatusChanges(); }, 4, {"X", "A", "B"}},
        {"nothing changed", [] {}, 0, {"X", "A", "B"}},
        {"an entry added", [&] { Add(*storage, "C", 0, 1); }, 1, {"X", "A", "B", "C"}},
        {"two entries added", [&] { Add(*storage, "D", 1, 0), Add(*storage, "E", 0, 2); }, 2,
         {"X", "A", "B", "C", "D", "E"}},
        {"the list emptied", [&] { storage->ClearStatusChanges(); }, 1, {}},
        {"nothing changed after the emptying", [] {}, 0, {}},
        {"an entry added to the emptied list", [&] { Add(*storage, "F", 0, 1); }, 1, {"F"}},
        {"the list emptied and filled beyond what it held",
         [&] {
             storage->ClearStatusChanges();
             for (const char* client : {"G", "H", "I"}) Add(*storage, client, 0, 1);
         },
         4, {"G", "H", "I"}},
    };
    AgeJournal();
    const std::string file = JournalBytes();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const size_t logBefore = LogBytes().size();
        step.act();
        EXPECT_TRUE(storage->SaveChangedStatusChanges());
        const size_t header = logBefore == 0 && step.records > 0 ? 32 : 0;
        EXPECT_EQ(LogBytes().size(), logBefore + header + step.records * 80);
        EXPECT_EQ(JournalClients(), step.journal);
    }
    EXPECT_FALSE(JournalWrittenSinceAged());
    EXPECT_EQ(JournalBytes(), file);
    // A journal read whole into an empty list is what the list holds: nothing to write. (The session
    // before holds its log for writing until it ends.)
    storage.reset();
    CVantrel_StorageController restarted;
    ASSERT_TRUE(restarted.LoadStatusChanges());
    const std::string log = LogBytes();
    EXPECT_TRUE(restarted.SaveChangedStatusChanges());
    EXPECT_EQ(LogBytes(), log);
    // Later passes append to the same log.
    Add(restarted, "J", 0, 1);
    EXPECT_TRUE(restarted.SaveChangedStatusChanges());
    EXPECT_EQ(LogBytes().size(), log.size() + 80);
    EXPECT_EQ(LogBytes().substr(0, log.size()), log);
    EXPECT_EQ(JournalClients(), (std::vector<std::string>{"G", "H", "I", "J"}));
    EXPECT_FALSE(JournalWrittenSinceAged());
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// The shut-down writes the journal whole, in the terminal's format as it always was, and removes the
// log: the file is the one the same list written whole at once makes, byte for byte.
TEST_F(JournalTest, TheShutDownFoldsTheLogIntoTheFileAndRemovesIt) {
    CVantrel_StorageController storage;
    storage.LoadStatusChanges();
    for (const char* client : {"C001", "C002"}) Add(storage, client, 0, 1);
    ASSERT_TRUE(storage.SaveChangedStatusChanges());
    storage.ClearStatusChanges();
    for (const char* client : {"C003", "C004", "C005"}) Add(storage, client, 1, 2);
    ASSERT_TRUE(storage.SaveChangedStatusChanges());
    ASSERT_TRUE(LogExists());
    storage_testing::SetJournalPath(folder.File("Whole.dat"));
    ASSERT_TRUE(storage.SaveStatusChanges());
    storage_testing::SetJournalPath(folder.File("Vantrel.dat"));
    storage.SaveAndClear();
    EXPECT_FALSE(LogExists());
    EXPECT_EQ(JournalBytes(), ReadFileBytes(folder.File("Whole.dat")));
    EXPECT_EQ(JournalClients(), (std::vector<std::string>{"C003", "C004", "C005"}));
}

// A kill between the shut-down's write of the file and its removal of the log leaves a log that the
// file holds already: it names another file, so it is removed, not read again.
TEST_F(JournalTest, ALogTheFileHoldsAlreadyIsRemovedNotReadAgain) {
    const struct {
        const char* name;
        std::vector<std::vector<const char*>> passes;
        std::vector<std::string> journal;
    } cases[] = {
        {"no file before the log", {{"A", "B"}, {"C"}}, {"A", "B", "C"}},
        {"a file before the log", {{"D"}}, {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalPasses(c.passes);
        const std::string log = LogBytes();
        ASSERT_FALSE(log.empty());
        {
            CVantrel_StorageController shutDown;
            shutDown.LoadStatusChanges();
            shutDown.SaveAndClear();
        }
        ASSERT_FALSE(LogExists());
        WriteFileBytes(LogPath(), log);
        EXPECT_EQ(JournalClients(), c.journal);
        EXPECT_FALSE(LogExists());
        EXPECT_EQ(JournalClients(), c.journal);
    }
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// A kill during an append leaves its last record, or the header of a new log, cut short at any byte: it
// is cut off, the user told, and every record before it read; later passes append after them.
TEST_F(JournalTest, ARecordCutShortByAKillIsCutOffAndSaid) {
    JournalPasses({{"A", "B"}});
    const std::string header = LogBytes().substr(0, 32);
    JournalPasses({{"C"}});
    const std::string whole = LogBytes();
    ASSERT_EQ(whole.size(), 32u + 3 * 80);
    const struct {
        const char* name;
        std::string before;  // the log's bytes before the cut append
        std::string append;  // what the kill left of it: each of its lengths short of whole
        std::vector<std::string> journal;
    } cases[] = {
        {"a record", whole.substr(0, 32 + 2 * 80), whole.substr(32 + 2 * 80), {"A", "B"}},
        {"a new log's header", "", whole.substr(0, 32 + 80), {}},
    };
    for (const auto& c : cases) {
        for (size_t length = 1; length < (c.before.empty() ? 32 : 80); ++length) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes of it");
            const size_t messages = sim.MessageWindow().size();
            WriteFileBytes(LogPath(), c.before + c.append.substr(0, length));
            CVantrel_StorageController restarted;
            restarted.LoadStatusChanges();
            std::vector<std::string> clients;
            for (const CVantrel_StatusChange& entry : restarted.GetStatusChanges()) clients.push_back(entry.clientCode);
            EXPECT_EQ(clients, c.journal);
            ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
            EXPECT_NE(sim.MessageWindow()[messages].text.find(LogPath()), std::string::npos)
                << sim.MessageWindow()[messages].text;
            EXPECT_EQ(ReadFileBytes(LogPath()), c.before);
            EXPECT_EQ(FilesLike("Vantrel.dat-").size(), 0u);
            Add(restarted, "D", 0, 1);
            ASSERT_TRUE(restarted.SaveChangedStatusChanges());
            std::vector<std::string> after = c.journal;
            after.push_back("D");
            EXPECT_EQ(JournalClients(), after);
        }
    }
}

// Damage in a whole record is more than a kill leaves, even in the last one (a kill leaves less than a
// record after the last whole one): the log is kept under a dated name as it was, the user told where,
// then cut back to the records before the damage.
TEST_F(JournalTest, ALogDamagedInAWholeRecordIsKeptThenCutBack) {
    const struct {
        const char* name;
        size_t at;       // the byte flipped, from the log's start,
        size_t fromEnd;  // or, when not 0, from its end
        std::vector<std::string> read;
    } cases[] = {
        {"the second record's client code", 32 + 80 + 20, 0, {"A"}},
        {"the last record's last byte", 0, 1, {"A", "B"}},
        {"the last record's first byte", 0, 80, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        JournalPasses({{"A", "B"}, {"C"}});
        std::string damaged = LogBytes();
        ASSERT_EQ(damaged.size(), 32u + 3 * 80);
        damaged[c.fromEnd ? damaged.size() - c.fromEnd : c.at] ^= 0x10;
        WriteFileBytes(LogPath(), damaged);
        const size_t messages = sim.MessageWindow().size();
        CVantrel_StorageController restarted;
        restarted.LoadStatusChanges();
        std::vector<std::string> clients;
        for (const CVantrel_StatusChange& entry : restarted.GetStatusChanges()) clients.push_back(entry.clientCode);
        EXPECT_EQ(clients, c.read);
        const std::vector<std::string> kept = FilesLike("Vantrel.dat-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].substr(kept[0].size() - 4), ".log");
        EXPECT_EQ(ReadFileBytes(folder.File(kept[0])), damaged);
        EXPECT_EQ(LogBytes(), damaged.substr(0, 32 + c.read.size() * 80));
        ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
        EXPECT_NE(sim.MessageWindow()[messages].text.find(kept[0]), std::string::npos)
            << sim.MessageWindow()[messages].text;
    }
}

// Each pass tries a journal that cannot be written again; the user hears of it once, and again only
// after a write succeeded in between.
TEST_F(JournalTest, AJournalThatCannotBeWrittenIsSaidOnceUntilAWriteSucceeds) {
    CVantrel_StorageController storage;
    EXPECT_FALSE(storage.LoadStatusChanges());
    // Neither the log nor the new file can be made: folders have their names.
    const std::string blockers[] = {folder.File("Vantrel.dat.log"), folder.File("Vantrel.dat.new")};
    for (const std::string& blocker : blockers) ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    Add(storage, "C001", 0, 1);
    EXPECT_FALSE(storage.SaveChangedStatusChanges());
    Add(storage, "C002", 0, 1);
    EXPECT_FALSE(storage.SaveChangedStatusChanges());
    EXPECT_EQ(sim.MessageWindow().size(), 1u);
    for (const std::string& blocker : blockers) RemoveDirectoryA(blocker.c_str());
    EXPECT_TRUE(storage.SaveChangedStatusChanges());
    EXPECT_EQ(JournalClients(), (std::vector<std::string>{"C001", "C002"}));
    // That write was an append; the whole journal failing after it is said again.
    ASSERT_TRUE(CreateDirectoryA(blockers[1].c_str(), nullptr));
    Add(storage, "C003", 0, 1);
    EXPECT_FALSE(storage.SaveStatusChanges());
    EXPECT_EQ(sim.MessageWindow().size(), 2u);
    RemoveDirectoryA(blockers[1].c_str());
}

TEST_F(JournalTest, UnwritableJournalIsReportedAndThePreviousFileStays) {
    CVantrel_StorageController storage;
    Add(storage, "C001", 0, 1);
    ASSERT_TRUE(storage.SaveStatusChanges());
    const std::string before = JournalBytes();
    Add(storage, "C002", 0, 1);
    // The new file cannot be made: a folder has its name.
    ASSERT_TRUE(CreateDirectoryA(folder.File("Vantrel.dat.new").c_str(), nullptr));
    EXPECT_FALSE(storage.SaveStatusChanges());
    EXPECT_EQ(JournalBytes(), before);
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    EXPECT_NE(sim.MessageWindow()[0].text.find("Vantrel.dat"), std::string::npos) << sim.MessageWindow()[0].text;
    RemoveDirectoryA(folder.File("Vantrel.dat.new").c_str());
    // Shut-down writes and empties the session's lists, the orders stay.
    storage.AddMoveOrderPair(MOVE_ORDER_PAIR(Order(1, "C1"), Order(1, "D1")));
    storage.SaveAndClear();
    EXPECT_TRUE(storage.GetStatusChanges().empty());
    EXPECT_EQ(storage.GetMoveOrders().size(), 2u);
    CVantrel_StorageController reader;
    EXPECT_TRUE(reader.LoadStatusChanges());
    EXPECT_EQ(reader.GetStatusChanges().size(), 2u);
}

// The disk under the journal fills (the write that meets its end stores part and answers success,
// then nothing more fits), turns read-only or loses its folder: the save fails and names the journal,
// the previous file stays byte for byte and no new file is left beside it.
TEST_F(JournalTest, AFailingDiskKeepsThePreviousJournalWhole) {
    const struct {
        const char* name;
        DiskFault fault;
        uint64_t room;
    } cases[] = {
        {"full, part of the journal fits", DiskFault::Full, 40},
        {"full, nothing fits", DiskFault::Full, 0},
        {"read-only", DiskFault::ReadOnly, 0},
        {"folder removed", DiskFault::FolderRemoved, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder disk;
        storage_testing::SetJournalPath(disk.File("Vantrel.dat"));
        CVantrel_StorageController storage;
        for (const char* client : {"C001", "C002", "C003"}) Add(storage, client, 0, 1);
        ASSERT_TRUE(storage.SaveStatusChanges());
        const std::string before = ReadFileBytes(disk.File("Vantrel.dat"));
        for (const char* client : {"C004", "C005", "C006", "C007"}) Add(storage, client, 0, 1);
        const size_t messages = sim.MessageWindow().size();
        {
            FailingDisk failing(nullptr, disk.Path(), c.fault, c.room);
            EXPECT_FALSE(storage.SaveStatusChanges());
            EXPECT_GT(failing.FailedWrites(), 0);
        }
        EXPECT_EQ(ReadFileBytes(disk.File("Vantrel.dat")), before);
        EXPECT_EQ(GetFileAttributesA(disk.File("Vantrel.dat.new").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
        EXPECT_NE(sim.MessageWindow()[messages].text.find(disk.File("Vantrel.dat")), std::string::npos)
            << sim.MessageWindow()[messages].text;
        // Once the disk is sound again the whole list is written.
        ASSERT_TRUE(storage.SaveStatusChanges());
        CVantrel_StorageController reader;
        EXPECT_TRUE(reader.LoadStatusChanges());
        EXPECT_EQ(reader.GetStatusChanges().size(), 7u);
    }
}

// The disk under the journal fills, turns read-only or fails its flushes during a pass's append to a
// log that holds entries: the log is cut back to what it held, the whole journal cannot be written either and that is
// said, and once the disk is sound again the next pass loses nothing, nor does the pass after it. A pass of
// more records than the log takes in one write writes them a chunk at a time: the disk filling after the
// first chunk cuts the log back to what it held before the pass, not before the chunk.
TEST_F(JournalTest, AnAppendTheDiskRefusesIsCutBackAndWrittenByALaterPass) {
    const size_t chunk = kJournalAppendChunkRecords;
    const struct {
        const char* name;
        DiskFault fault;
        uint64_t room;
        size_t changes;  // the pass's
    } cases[] = {
        {"full, part of the append fits", DiskFault::Full, 100, 4},
        {"full, nothing fits", DiskFault::Full, 0, 4},
        {"read-only", DiskFault::ReadOnly, 0, 4},
        // The bytes reach the file but not the disk: as lost as a refused write.
        {"the flush fails", DiskFault::FlushFails, 0, 4},
        {"full after the first of the pass's chunks", DiskFault::Full, chunk * journal_log::kRecordBytes + 40,
         chunk + 100},
        {"the flush of a pass of several chunks fails", DiskFault::FlushFails, 0, chunk * 2 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder disk;
        storage_testing::SetJournalPath(disk.File("Vantrel.dat"));
        const std::string log = disk.File("Vantrel.dat.log");
        {
            CVantrel_StorageController first;
            first.LoadStatusChanges();
            for (const char* client : {"C001", "C002", "C003"}) Add(first, client, 0, 1);
            ASSERT_TRUE(first.SaveChangedStatusChanges());
        }
        const std::string before = ReadFileBytes(log);
        CVantrel_StorageController storage;
        storage.LoadStatusChanges();
        ASSERT_EQ(storage.GetStatusChanges().size(), 3u);
        for (size_t i = 0; i < c.changes; ++i) Add(storage, ("C" + std::to_string(4 + i)).c_str(), 0, 1);
        const size_t messages = sim.MessageWindow().size();
        {
            FailingDisk failing(nullptr, disk.Path(), c.fault, c.room);
            EXPECT_FALSE(storage.SaveChangedStatusChanges());
            EXPECT_GT(failing.FailedWrites(), 0);
        }
        EXPECT_EQ(ReadFileBytes(log), before);
        EXPECT_EQ(GetFileAttributesA(disk.File("Vantrel.dat").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesA(disk.File("Vantrel.dat.new").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
        EXPECT_TRUE(storage.SaveChangedStatusChanges());
        Add(storage, "LAST", 0, 1);
        EXPECT_TRUE(storage.SaveChangedStatusChanges());
        CVantrel_StorageController reader;
        reader.LoadStatusChanges();
        ASSERT_EQ(reader.GetStatusChanges().size(), 3 + c.changes + 1);
        const std::string lastOfPass = "C" + std::to_string(3 + c.changes);
        EXPECT_STREQ(reader.GetStatusChanges()[3 + c.changes - 1].clientCode, lastOfPass.c_str());
        EXPECT_STREQ(reader.GetStatusChanges().back().clientCode, "LAST");
        EXPECT_EQ(sim.MessageWindow().size(), messages + 1);
    }
}

// A log that extends another journal file than the one beside it (the journal removed or replaced by the
// user, an older journal put back beside a later day's log) is left out only when the journal holds
// every entry it holds after its last emptying (a shut-down wrote the journal and died before removing
// the log); otherwise it is kept under a dated name as it was and said with the entries the journal
// lacks, and the next pass starts a log of its own.
TEST_F(JournalNoticeTest, ALogOfAnotherJournalIsKeptAndSaidUnlessTheJournalHoldsItsEntries) {
    const struct {
        const char* name;
        std::vector<const char*> journal;  // the journal put beside the log; none: removed
        bool removed;
        int lacked;            // the log's entries the journal lacks
        bool damaged = false;  // a whole record's bytes after the log's records are damaged
    } cases[] = {
        {"the journal removed", {}, true, 2},
        {"an older journal put back", {"A", "B"}, false, 2},
        {"a journal holding one of its entries", {"E"}, false, 1},
        {"a journal holding all of its entries", {"A", "B", "C", "D", "E", "F"}, false, 0},
        // Each of the log's entries is struck off once: the journal holds E twice and F not at all.
        {"a journal holding one of its entries twice", {"E", "E"}, false, 1},
        // What the damaged record held is not known: the log is kept as it was.
        {"a journal holding all of its entries beside a log damaged after them", {"A", "B", "C", "D", "E", "F"},
         false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        // Two days end with a shut-down, the third is killed after two passes.
        for (const std::vector<const char*>& day : {std::vector<const char*>{"A", "B"}, {"C", "D"}}) {
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            for (const char* client : day) Add(session, client, 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            session.SaveAndClear();
        }
        JournalPasses({{"E"}, {"F"}});
        std::string log = LogBytes();
        ASSERT_EQ(log.size(), 32u + 2 * 80);
        if (c.damaged) {
            log += log.substr(32 + 80, 80);
            log[log.size() - 50] ^= 0x20;
            WriteFileBytes(LogPath(), log);
        }
        if (c.removed) DeleteFileA(folder.File("Vantrel.dat").c_str());
        else WriteFileBytes(folder.File("Vantrel.dat"), JournalOf(c.journal));
        const size_t messages = sim.MessageWindow().size();
        std::vector<std::string> expected(c.journal.begin(), c.journal.end());
        EXPECT_EQ(JournalClients(), expected);
        EXPECT_FALSE(LogExists());
        const std::vector<std::string> kept = FilesLike("Vantrel.dat-");
        const bool keptAside = c.lacked > 0 || c.damaged;
        if (!keptAside) {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(sim.MessageWindow().size(), messages);
        } else {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(ReadFileBytes(folder.File(kept[0])), log);
            ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
            EXPECT_EQ(sim.MessageWindow()[messages].text,
                      "The records appended to the status change journal in " + LogPath() +
                          " extend another journal file, not the one beside them; " + std::to_string(c.lacked) +
                          " of them are not in the journal and are not read. The file is kept as " +
                          folder.File(kept[0]) + ".");
        }
        // The next session's passes go to a log of its own, which the next start reads without a word.
        JournalPasses({{"G"}});
        expected.push_back("G");
        EXPECT_EQ(JournalClients(), expected);
        EXPECT_EQ(FilesLike("Vantrel.dat-"), kept);
        EXPECT_EQ(sim.MessageWindow().size(), messages + (keptAside ? 1 : 0));
    }
}

// A journal damaged by the disk (cut short) beside its own log, which extends it as it stood whole: the
// entries before the damage are read and the file kept under a dated name (said as always), then the
// log's entries, the day's latest changes, after them, and the user told that the journal was damaged
// and how many of its entries the damage took between them. Nothing read is lost to a kill: a restart
// before anything was written reads the same again, a pass writes the journal whole before the log goes,
// and so does the shut-down. A log whose journal held fewer entries than the damaged file gave extends
// another journal: it is kept aside and said as before.
TEST_F(JournalNoticeTest, AJournalCutShortIsFollowedByItsOwnLogAndTheLossSaid) {
    const std::vector<std::string> twelve = {"C01", "C02", "C03", "C04", "C05", "C06",
                                             "C07", "C08", "C09", "C10", "C11", "C12"};
    const struct {
        const char* name;
        int whole;        // the entries before the cut; -1: the file cut to nothing
        size_t into;      // the bytes after them that the cut leaves
        bool clears;      // the user emptied the list before the log's entries
        bool smallLog;    // the log extends a journal of two entries, put back beside it
        std::vector<std::string> read;
        int lost;
    } cases[] = {
        {"cut in the tenth entry", 9, 10, false, false,
         {"C01", "C02", "C03", "C04", "C05", "C06", "C07", "C08", "C09", "L1", "L2", "L3"}, 3},
        {"cut to nothing", -1, 0, false, false, {"L1", "L2", "L3"}, 12},
        {"cut after its last entry", 12, 2, false, false,
         {"C01", "C02", "C03", "C04", "C05", "C06", "C07", "C08", "C09", "C10", "C11", "C12", "L1", "L2", "L3"}, 0},
        {"the log empties the list", 9, 10, true, false, {"L1", "L2", "L3"}, 0},
        {"a log of a journal of two entries", 9, 10, false, true,
         {"C01", "C02", "C03", "C04", "C05", "C06", "C07", "C08", "C09"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        // The journal of twelve entries, and where each entry ends in it.
        std::vector<size_t> ends;
        {
            CVantrel_StorageController writer;
            for (const std::string& client : twelve) {
                Add(writer, client.c_str(), 0, 1);
                ASSERT_TRUE(writer.SaveStatusChanges());
                ends.push_back(JournalBytes().size() - 6);
            }
        }
        const std::string journal = JournalBytes();
        if (c.smallLog) WriteFileBytes(folder.File("Vantrel.dat"), JournalOf({"A", "B"}));
        // The day's passes after the start read it, and the terminal killed.
        {
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            if (c.clears) session.ClearStatusChanges();
            for (const auto& pass : {std::vector<const char*>{"L1", "L2"}, {"L3"}}) {
                for (const char* client : pass) Add(session, client, 0, 1);
                ASSERT_TRUE(session.SaveChangedStatusChanges());
            }
        }
        const std::string log = LogBytes();
        const std::string damaged = c.whole < 0 ? std::string() : journal.substr(0, ends[c.whole - 1] + c.into);
        WriteFileBytes(folder.File("Vantrel.dat"), damaged);
        const size_t messages = sim.MessageWindow().size();
        EXPECT_EQ(JournalClients(), c.read);
        std::vector<std::string> said;
        for (size_t i = messages; i < sim.MessageWindow().size(); ++i) said.push_back(sim.MessageWindow()[i].text);
        const std::vector<std::string> keptJournals = FilesLike("Vantrel-");
        ASSERT_EQ(keptJournals.size(), c.whole < 0 ? 0u : 1u);
        std::vector<std::string> expected;
        if (c.whole >= 0) {
            EXPECT_EQ(ReadFileBytes(folder.File(keptJournals[0])), damaged);
            expected.push_back("The status change journal " + folder.File("Vantrel.dat") +
                               " could not be read in full; " + std::to_string(c.whole) +
                               " entries were read from it. The file is kept as " + folder.File(keptJournals[0]) +
                               ".");
        }
        const std::vector<std::string> keptLogs = FilesLike("Vantrel.dat-");
        if (c.smallLog) {
            ASSERT_EQ(keptLogs.size(), 1u);
            EXPECT_EQ(ReadFileBytes(folder.File(keptLogs[0])), log);
            expected.push_back("The records appended to the status change journal in " + LogPath() +
                               " extend another journal file, not the one beside them; 3 of them are not in the "
                               "journal and are not read. The file is kept as " + folder.File(keptLogs[0]) + ".");
        } else {
            EXPECT_TRUE(keptLogs.empty());
            EXPECT_EQ(LogBytes(), log);
            expected.push_back("The status change journal " + folder.File("Vantrel.dat") + " is damaged; " +
                               std::to_string(c.lost) + " of its entries are lost. The records appended to it in " +
                               LogPath() + " extend it as it was before the damage; their 3 entries follow the " +
                               std::to_string(c.clears ? 0 : c.read.size() - 3) + " entries taken from the journal.");
        }
        EXPECT_EQ(said, expected);
        // Killed before anything was written: the next start reads the same.
        EXPECT_EQ(JournalClients(), c.read);
        // A pass writes the journal whole and removes the log; a restart reads it all, without a word.
        {
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            Add(session, "M1", 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            EXPECT_FALSE(LogExists());
        }
        std::vector<std::string> after = c.read;
        after.push_back("M1");
        const size_t quiet = sim.MessageWindow().size();
        EXPECT_EQ(JournalClients(), after);
        // The shut-down's journal is read back the same.
        {
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            session.SaveAndClear();
        }
        EXPECT_EQ(JournalClients(), after);
        EXPECT_EQ(sim.MessageWindow().size(), quiet);
    }
}

// Damage anywhere in a small journal beside its own log: no crash, no entry a status change cannot be,
// and a journal the damage cut short is followed by the log's entries, never set aside with them.
TEST_F(JournalTest, MutatedJournalsBesideTheirLogTakeNoImpossibleEntryAndKeepTheLogsAfterACut) {
    {
        CVantrel_StorageController writer;
        for (int i = 0; i < 6; ++i) Add(writer, ("C00" + std::to_string(i)).c_str(), i % 2, i % 3);
        ASSERT_TRUE(writer.SaveStatusChanges());
    }
    JournalPasses({{"L1", "L2"}});
    const std::string original = JournalBytes();
    const std::string log = LogBytes();
    std::mt19937 random(20261218);
    int cutShort = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = original;
        size_t at = random() % bytes.size();
        switch (round % 4) {
            case 0: bytes.resize(at); break;
            case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
            case 2: {
                const uint32_t raised = random() % 2 ? 0x40000000u << (random() % 2) : static_cast<uint32_t>(random());
                if (at + 4 <= bytes.size()) memcpy(&bytes[at], &raised, 4);
                break;
            }
            default: bytes.insert(at, std::string(1 + random() % 9, static_cast<char>(random())));
        }
        PutJournalFiles({{"Vantrel.dat", bytes}, {"Vantrel.dat.log", log}});
        CVantrel_StorageController reader;
        reader.LoadStatusChanges();
        const STATUS_CHANGE_LIST& read = reader.GetStatusChanges();
        ASSERT_LE(read.size(), 6u + 9u + 2u) << round;
        for (const CVantrel_StatusChange& entry : read) {
            ASSERT_TRUE(PossibleJournalEntry(entry))
                << round << ": " << entry.clientCode << " type " << entry.clientType << ", view " << entry.view
                << ", date " << entry.date << ", time " << entry.time;
        }
        if (round % 4 != 0 || reader.GetKeptJournalPath().empty()) continue;
        ++cutShort;
        ASSERT_GE(read.size(), 2u) << round;
        EXPECT_STREQ(read[read.size() - 2].clientCode, "L1") << round;
        EXPECT_STREQ(read.back().clientCode, "L2") << round;
        EXPECT_TRUE(FilesLike("Vantrel.dat-").empty()) << round;
    }
    EXPECT_GT(cutShort, 50);
    EXPECT_EQ(sim.Data().LiveObjects(), 0u);
}

// A kill in a fold after its record went into the log, then damage to the journal: the log names the
// folded journal last, which holds the log's records before the fold. Those come back after the file's
// entries only where the damage took them (the old journal still in place holds none of them, the
// folded one some), then the records after the fold; the loss said is what neither file nor log holds.
TEST_F(JournalNoticeTest, AJournalDamagedAfterAKilledFoldTakesBackFromTheLogWhatTheDamageTook) {
    storage_testing::SetJournalFoldBytes(32 + 2 * 80);
    std::map<int, std::map<std::string, std::string>> kills;
    HANDLE paused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE resumed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    storage_testing::SetJournalFoldSteps([&](int step) {
        kills[step] = JournalFiles();
        if (step != 1) return;
        SetEvent(paused);
        WaitForSingleObject(resumed, 10000);
    });
    {
        CVantrel_StorageController writer;
        for (const char* client : {"A", "B"}) Add(writer, client, 0, 1);
        ASSERT_TRUE(writer.SaveStatusChanges());
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        for (const char* client : {"C", "D"}) Add(session, client, 0, 1);
        ASSERT_TRUE(session.SaveChangedStatusChanges());
        ASSERT_TRUE(WaitBetweenPasses(paused));
        Add(session, "E", 0, 1);
        ASSERT_TRUE(session.SaveChangedStatusChanges());
        SetEvent(resumed);
        session.WaitForJournalFold();
    }
    storage_testing::SetJournalFoldSteps(nullptr);
    storage_testing::SetJournalFoldBytes(0);
    CloseHandle(paused);
    CloseHandle(resumed);
    // Where the k-th entry ends in a journal of A, B, C, D.
    std::vector<size_t> ends = {0};
    for (const auto& clients : {std::vector<const char*>{"A"}, {"A", "B"}, {"A", "B", "C"}, {"A", "B", "C", "D"}}) {
        ends.push_back(JournalOf(clients).size() - 6);
    }
    const struct {
        const char* name;
        int kill;    // the fold's step the terminal was killed after
        int whole;   // the journal's entries before the cut
        std::vector<std::string> read;
        int lost, fromLog;
    } cases[] = {
        {"the old journal in place, cut in its second entry", 1, 1, {"A", "C", "D"}, 1, 2},
        {"the folded journal in place, cut in its fourth entry", 2, 3, {"A", "B", "C", "D", "E"}, 0, 2},
        {"the folded journal in place, cut in its second entry", 2, 1, {"A", "C", "D", "E"}, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files = kills[c.kill];
        files["Vantrel.dat"] = files["Vantrel.dat"].substr(0, ends[c.whole] + 10);
        PutJournalFiles(files);
        const size_t messages = sim.MessageWindow().size();
        EXPECT_EQ(JournalClients(), c.read);
        EXPECT_TRUE(FilesLike("Vantrel.dat-").empty());
        ASSERT_EQ(sim.MessageWindow().size(), messages + 2);
        EXPECT_EQ(sim.MessageWindow()[messages + 1].text,
                  "The status change journal " + folder.File("Vantrel.dat") + " is damaged; " +
                      std::to_string(c.lost) + " of its entries are lost. The records appended to it in " + LogPath() +
                      " extend it as it was before the damage; their " + std::to_string(c.fromLog) +
                      " entries follow the " + std::to_string(c.whole) + " entries taken from the journal.");
        EXPECT_EQ(JournalClients(), c.read);
    }
}

// A log the module's earlier version left, its terminal killed in a fold after the fold's record: its
// header and its fold record say nothing of how many entries their journals hold. It is read after the
// journal without a word; it takes no appends, whose folds it could not name: the next pass writes the
// journal whole and removes it, the passes after it start a log of their own, and a restart reads
// everything back.
TEST_F(JournalNoticeTest, ALogOfTheEarlierVersionIsReadAndReplacedByTheWholeJournal) {
    // The journal of A; the log of B and C and of the fold of the three; the folded journal beside them.
    const std::string journal = BytesFromHex(
        "08007B000000080075000000030004000000E740000003000400000003D734010300040000007C8C01000600060000004D433030"
        "303106000100000041030004000000000000000300040000000400000003000400000003000000050008000000000000000000F8"
        "3F03000400000001000000050008000000000000000000E83F080000000000");
    const std::string log = BytesFromHex(
        "56544A4C4F473100870000000000000081B780170226917F500000006DC4060C010000004D433030303100000000000000000000"
        "4200000000000000000000000000000003D734017C8C010000000000040000000300000001000000000000000000F83F00000000"
        "0000E83F8119D651010000004D4330303031000000000000000000004300000000000000000000000000000003D734017C8C0100"
        "01000000040000000300000002000000000000000000F83F000000000000E83FDBD39FD8030000007D0100000000000021996922"
        "A09E3CA5020000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000B45F206F");
    const std::string folded = BytesFromHex(
        "080071010000080075000000030004000000E840000003000400000003D734010300040000007C8C01000600060000004D433030"
        "303106000100000041030004000000000000000300040000000400000003000400000003000000050008000000000000000000F8"
        "3F03000400000001000000050008000000000000000000E83F080075000000030004000000E940000003000400000003D7340103"
        "00040000007C8C01000600060000004D433030303106000100000042030004000000000000000300040000000400000003000400"
        "000003000000050008000000000000000000F83F03000400000001000000050008000000000000000000E83F0800750000000300"
        "04000000EA40000003000400000003D734010300040000007C8C01000600060000004D4330303031060001000000430300040000"
        "00010000000300040000000400000003000400000003000000050008000000000000000000F83F03000400000002000000050008"
        "000000000000000000E83F080000000000");
    PutJournalFiles({{"Vantrel.dat", journal}, {"Vantrel.dat.log", log}, {"Vantrel.dat.new", folded}});
    {
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        std::vector<std::string> clients;
        for (const CVantrel_StatusChange& entry : session.GetStatusChanges()) clients.push_back(entry.clientCode);
        EXPECT_EQ(clients, (std::vector<std::string>{"A", "B", "C"}));
        Add(session, "D", 0, 1);
        ASSERT_TRUE(session.SaveChangedStatusChanges());
        EXPECT_FALSE(LogExists());
        Add(session, "E", 0, 1);
        ASSERT_TRUE(session.SaveChangedStatusChanges());
        EXPECT_TRUE(LogExists());
    }
    EXPECT_EQ(JournalClients(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(FilesLike("Vantrel-").empty());
    EXPECT_TRUE(FilesLike("Vantrel.dat-").empty());
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// A long day: whenever a pass's append takes the log past its bound (small here, set by the test) the
// log is folded into the journal on a thread of its own, so that it stays small and the journal is
// written during the day; the terminal killed at the end loses nothing.
// A long day: whenever a pass's append takes the log past its bound (the larger of a size, small here and
// set by the test, and a record for each entry of the journal) the log is folded into the journal on a
// thread of its own, so that it stays at most about half the list and the journal is written during the
// day, each fold at least doubling it: the folds are as few as the doublings of the day's entries. The
// terminal killed at the end loses nothing.
TEST_F(JournalTest, ALongDaysLogIsFoldedIntoTheJournalAsItGoesAndEveryEntryComesBack) {
    const uint64_t bound = 2000;  // 25 records
    storage_testing::SetJournalFoldBytes(bound);
    const struct {
        const char* name;
        int passes;
        int changes;
        bool folded;
    } cases[] = {
        {"3 passes below the bound", 3, 7, false},
        {"300 passes", 300, 7, true},
        {"passes larger than the bound", 4, 40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        std::vector<std::string> expected;
        std::atomic<int> folds{0};
        storage_testing::SetJournalFoldSteps([&](int step) { folds += step == 2; });
        {
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            for (int pass = 0; pass < c.passes; ++pass) {
                for (int i = 0; i < c.changes; ++i) {
                    expected.push_back("P" + std::to_string(pass) + "-" + std::to_string(i));
                    Add(session, expected.back().c_str(), 0, 1);
                }
                ASSERT_TRUE(session.SaveChangedStatusChanges());
                // The fold this pass may have started runs meanwhile. Below its bound, a header, a fold
                // record and a pass.
                EXPECT_LE(LogSize(), std::max<uint64_t>(bound, expected.size() * 80 / 2) + 32 + 80 + c.changes * 80u)
                    << "pass " << pass;
                session.WaitForJournalFold();
            }
        }
        storage_testing::SetJournalFoldSteps(nullptr);
        // The doublings from the first fold, at the bound's records, to the day's entries, and one more.
        int doublings = 0;
        for (size_t entries = bound / 80; entries < expected.size(); entries *= 2) ++doublings;
        EXPECT_LE(folds.load(), doublings + 1);
        EXPECT_EQ(folds.load() > 0, c.folded);
        EXPECT_EQ(GetFileAttributesA(folder.File("Vantrel.dat").c_str()) != INVALID_FILE_ATTRIBUTES, c.folded);
        EXPECT_EQ(JournalClients(), expected);
        EXPECT_TRUE(FilesLike("Vantrel.dat-").empty());
        std::string said;
        for (const HostMessageLine& line : sim.MessageWindow()) said += line.text + "\n";
        EXPECT_EQ(said, "");
    }
}

// The terminal killed at each step of a fold, with a pass while the fold stands at one of its steps,
// appending an entry or emptying the list and adding one: the new journal written beside the old one; the
// fold record in the log; the new journal in place; the log's cut written beside it up to the records
// appended before it began; the cut with those appended since; the fold ended; a pass after it. Each start reads every entry the passes before the kill took, once, without a word, and reads
// the same again: the pass's records after the fold's count in the log, whether before or after the fold
// record, and in the cut log.
TEST_F(JournalTest, AKillAtAnyStepOfAFoldLosesAndDoublesNothing) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    const struct {
        int step;      // the fold's step at which the pass comes
        bool empties;  // the pass empties the list before its entry
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {0, true}, {1, true}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("a pass at step " + std::to_string(c.step) + (c.empties ? ", the list emptied" : ""));
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        std::map<int, std::map<std::string, std::string>> kills;
        HANDLE paused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        HANDLE resumed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        storage_testing::SetJournalFoldSteps([&](int step) {
            kills[step] = JournalFiles();
            if (step != c.step) return;
            SetEvent(paused);
            WaitForSingleObject(resumed, 10000);
        });
        {
            JournalPasses({{"A", "B"}});
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            for (const char* client : {"C", "D"}) Add(session, client, 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            ASSERT_TRUE(WaitBetweenPasses(paused));
            if (c.empties) session.ClearStatusChanges();
            Add(session, "E", 0, 1);
            EXPECT_TRUE(session.SaveChangedStatusChanges());
            SetEvent(resumed);
            session.WaitForJournalFold();
            kills[5] = JournalFiles();
            Add(session, "F", 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            session.WaitForJournalFold();
            kills[6] = JournalFiles();
        }
        storage_testing::SetJournalFoldSteps(nullptr);
        CloseHandle(paused);
        CloseHandle(resumed);
        const std::vector<std::string> folded = {"A", "B", "C", "D"};
        std::vector<std::string> after = c.empties ? std::vector<std::string>{"E"} : folded;
        if (!c.empties) after.push_back("E");
        ASSERT_EQ(kills.size(), 7u);
        EXPECT_EQ(kills[0].count("Vantrel.dat"), 0u);
        EXPECT_EQ(kills[2].count("Vantrel.dat"), 1u);
        for (const auto& kill : kills) {
            SCOPED_TRACE("killed at step " + std::to_string(kill.first));
            std::vector<std::string> expected = kill.first <= c.step ? folded : after;
            if (kill.first == 6) expected.push_back("F");
            PutJournalFiles(kill.second);
            EXPECT_EQ(JournalClients(), expected);
            EXPECT_EQ(JournalClients(), expected);
            EXPECT_TRUE(FilesLike("Vantrel.dat-").empty());
        }
    }
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// A pass while the fold writes the log's cut appends at once, not after the cut: the fold holds the log
// only for the records appended after its cut began and for the cut's move into the log's place, and the
// pass's entry is in the cut.
TEST_F(JournalTest, APassDuringTheLogsCutDoesNotWaitForIt) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    HANDLE paused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE passed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> cutGoesOn{false};
    storage_testing::SetJournalFoldSteps([&](int step) {
        if (step != 3) return;
        SetEvent(paused);
        WaitForSingleObject(passed, 5000);
        cutGoesOn = true;
    });
    {
        JournalPasses({{"A", "B"}});
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        for (const char* client : {"C", "D"}) Add(session, client, 0, 1);
        ASSERT_TRUE(session.SaveChangedStatusChanges());
        ASSERT_TRUE(WaitBetweenPasses(paused));
        Add(session, "E", 0, 1);
        EXPECT_TRUE(session.SaveChangedStatusChanges());
        EXPECT_FALSE(cutGoesOn.load());
        SetEvent(passed);
        session.WaitForJournalFold();
        EXPECT_EQ(LogBytes().size(), 32u + 80);
    }
    storage_testing::SetJournalFoldSteps(nullptr);
    CloseHandle(paused);
    CloseHandle(passed);
    EXPECT_EQ(JournalClients(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// Passes that append more than the cut copies under the log's lock while it copies outside it, once or at
// each of its rounds: the cut copies what they appended outside the lock too, a round at a time, and holds
// the lock for at most its bound, unless passes never stop: it then ends after its rounds all the same,
// with the last round's appends under the lock. A kill at any step of the fold loses and doubles nothing.
TEST_F(JournalTest, TheLogsCutCopiesAtMostItsBoundUnderTheLockWhateverPassesAppendMeanwhile) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    // Each round's passes: two of 500 changes, more than the cut's bound between them.
    const int passChanges = 500;
    static_assert(2 * passChanges * 80 > kJournalCutLockedBytes, "the passes append more than the bound");
    const struct {
        const char* name;
        int rounds;  // the cut's copies outside the lock after which passes come
        uint64_t locked;
    } cases[] = {
        {"passes while the cut copies up to its first mark", 1, kJournalCutLockedBytes},
        {"passes during its next rounds too", 3, kJournalCutLockedBytes},
        {"passes that never stop", 1000, 2 * passChanges * 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        std::vector<std::string> expected = {"A", "B", "C", "D"};
        std::atomic<size_t> passed{expected.size()};
        std::atomic<int> copies{0};
        std::atomic<bool> locked{false};
        std::atomic<uint64_t> lockedBytes{0};
        // The files at each step of the fold (-1: after it), and the entries the passes before it took.
        struct KILL {
            int step;
            std::map<std::string, std::string> files;
            size_t entries;
        };
        std::vector<KILL> kills;
        HANDLE resumed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        storage_testing::SetJournalLockedCuts([&](uint64_t bytes) { lockedBytes = bytes; });
        storage_testing::SetJournalFoldSteps([&](int step) {
            kills.push_back({step, JournalFiles(), passed.load()});
            if (step == 4) locked = true;
            if (step != 3 || copies.load() >= c.rounds) return;
            ++copies;
            WaitForSingleObject(resumed, 10000);
        });
        {
            JournalPasses({{"A", "B"}});
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            for (const char* client : {"C", "D"}) Add(session, client, 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            for (int round = 1; round <= c.rounds; ++round) {
                ASSERT_TRUE(WaitBetweenPasses([&] { return copies.load() == round || locked.load(); }));
                if (locked.load()) break;
                for (int pass = 0; pass < 2; ++pass) {
                    for (int i = 0; i < passChanges; ++i) {
                        expected.push_back("R" + std::to_string(round) + "-" + std::to_string(pass) + "-" +
                                           std::to_string(i));
                        Add(session, expected.back().c_str(), 0, 1);
                    }
                    ASSERT_TRUE(session.SaveChangedStatusChanges());
                    passed = expected.size();
                }
                SetEvent(resumed);
            }
            session.WaitForJournalFold();
            kills.push_back({-1, JournalFiles(), expected.size()});
        }
        storage_testing::SetJournalFoldSteps(nullptr);
        storage_testing::SetJournalLockedCuts(nullptr);
        CloseHandle(resumed);
        EXPECT_TRUE(locked.load());
        EXPECT_EQ(copies.load(), std::min(c.rounds, kJournalCutRounds + 1));
        EXPECT_LE(lockedBytes.load(), c.locked);
        EXPECT_EQ(LogBytes().size(), 32u + (expected.size() - 4) * 80);
        for (const KILL& kill : kills) {
            SCOPED_TRACE("killed at the fold's step " + std::to_string(kill.step) + " with " +
                         std::to_string(kill.entries) + " entries passed");
            PutJournalFiles(kill.files);
            const std::vector<std::string> clients = JournalClients();
            ASSERT_EQ(clients.size(), kill.entries);
            EXPECT_TRUE(std::equal(clients.begin(), clients.end(), expected.begin()));
        }
    }
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// A shut-down while a fold runs waits for it to end, whichever step it stands at: the journal written
// whole holds every entry, its log goes, nothing is left beside it and nothing is said.
TEST_F(JournalTest, AShutDownDuringAFoldWaitsForItAndWritesEveryEntry) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    for (int pausedAt = 0; pausedAt <= 4; ++pausedAt) {
        SCOPED_TRACE("the fold at step " + std::to_string(pausedAt));
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        HANDLE paused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        storage_testing::SetJournalFoldSteps([&](int step) {
            if (step != pausedAt) return;
            SetEvent(paused);
            // The shut-down comes meanwhile.
            Sleep(300);
        });
        {
            JournalPasses({{"A", "B"}});
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            for (const char* client : {"C", "D"}) Add(session, client, 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            ASSERT_TRUE(WaitBetweenPasses(paused));
            Add(session, "E", 0, 1);
            session.SaveAndClear();
            EXPECT_EQ(FilesLike("Vantrel"), std::vector<std::string>{"Vantrel.dat"});
        }
        storage_testing::SetJournalFoldSteps(nullptr);
        CloseHandle(paused);
        EXPECT_EQ(JournalClients(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    }
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// A pass whose append takes the log past its bound neither turns its entries into the terminal's fields
// nor starts the fold: that work waits for the terminal's thread between passes, whose timer runs it a
// slice at a time, each turning entries for a few milliseconds; the last slice starts the fold, which
// folds every entry.
TEST_F(JournalTest, APassLeavesItsFoldToSlicesThatTheTerminalsThreadRunsBetweenPasses) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    struct SLICE {
        size_t turned;
        bool foldStarted, inPass;
    };
    for (const int entries : {2, 50000}) {
        SCOPED_TRACE(std::to_string(entries) + " entries in the pass");
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        HANDLE folded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        storage_testing::SetJournalFoldSteps([&](int step) {
            if (step == 2) SetEvent(folded);
        });
        std::vector<SLICE> slices;
        storage_testing::SetJournalSlices([&](double, size_t turned, bool foldStarted, bool inPass) {
            slices.push_back({turned, foldStarted, inPass});
        });
        std::vector<std::string> expected = {"A", "B", "C"};
        JournalPasses({{"A", "B", "C"}});
        {
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            for (int i = 0; i < entries; ++i) {
                expected.push_back("P" + std::to_string(i));
                Add(session, expected.back().c_str(), 0, 1);
            }
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            EXPECT_TRUE(session.JournalSlicesDue());
            EXPECT_TRUE(slices.empty());
            ASSERT_TRUE(WaitBetweenPasses(folded));
            EXPECT_FALSE(session.JournalSlicesDue());
            session.WaitForJournalFold();
        }
        storage_testing::SetJournalFoldSteps(nullptr);
        storage_testing::SetJournalSlices(nullptr);
        CloseHandle(folded);
        ASSERT_FALSE(slices.empty());
        EXPECT_GE(slices.size(), entries > 1000 ? 2u : 1u);
        size_t turned = 0;
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_FALSE(slices[i].inPass) << "slice " << i;
            EXPECT_EQ(slices[i].foldStarted, i + 1 == slices.size()) << "slice " << i;
            turned += slices[i].turned;
        }
        EXPECT_EQ(turned, expected.size());
        EXPECT_EQ(LogBytes().size(), 32u);
        EXPECT_EQ(JournalClients(), expected);
    }
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// Between a pass and the slices it left: a shut-down writes every entry, the slices left undone; a kill
// loses none, the log holding them; an entry added or a list emptied after the pass keeps the fold for
// the next pass, whose append the log then holds, and the fold holds each entry once.
TEST_F(JournalTest, WhatComesBeforeThePassesSlicesLosesAndDoublesNothing) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    enum class Then { ShutDown, Kill, Grows, Emptied };
    const struct {
        const char* name;
        Then then;
        std::vector<std::string> read;
    } cases[] = {
        {"a shut-down", Then::ShutDown, {"A", "B", "C", "D"}},
        {"a kill", Then::Kill, {"A", "B", "C", "D"}},
        {"an entry added", Then::Grows, {"A", "B", "C", "D", "G"}},
        {"the list emptied and an entry added", Then::Emptied, {"G"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FilesLike("Vantrel")) DeleteFileA(folder.File(name).c_str());
        std::atomic<int> foldsStarted{0};
        storage_testing::SetJournalFoldSteps([&](int step) { foldsStarted += step == 0; });
        JournalPasses({{"A", "B"}});
        {
            CVantrel_StorageController session;
            session.LoadStatusChanges();
            for (const char* client : {"C", "D"}) Add(session, client, 0, 1);
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            ASSERT_TRUE(session.JournalSlicesDue());
            if (c.then == Then::ShutDown) {
                session.SaveAndClear();
                EXPECT_FALSE(session.JournalSlicesDue());
                EXPECT_EQ(FilesLike("Vantrel"), std::vector<std::string>{"Vantrel.dat"});
            } else if (c.then != Then::Kill) {
                if (c.then == Then::Emptied) session.ClearStatusChanges();
                Add(session, "G", 0, 1);
                ASSERT_TRUE(WaitBetweenPasses([&] { return !session.JournalSlicesDue(); }));
                session.WaitForJournalFold();
                EXPECT_EQ(foldsStarted.load(), 0);
                ASSERT_TRUE(session.SaveChangedStatusChanges());
                session.WaitForJournalFold();
            }
        }
        // Nothing fires into a journal that is gone.
        int slicesAfter = 0;
        storage_testing::SetJournalSlices([&](double, size_t, bool, bool) { ++slicesAfter; });
        WaitBetweenPasses([] { return false; }, 50);
        storage_testing::SetJournalSlices(nullptr);
        EXPECT_EQ(slicesAfter, 0);
        storage_testing::SetJournalFoldSteps(nullptr);
        EXPECT_EQ(JournalClients(), c.read);
        EXPECT_EQ(JournalClients(), c.read);
        EXPECT_TRUE(FilesLike("Vantrel.dat-").empty());
    }
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// Passes back to back, the terminal's thread giving the slices no time between them: once the log grew
// a bound past the pass that found its fold due, a pass starts the fold itself, and the log stays
// within a few bounds of the journal however long the day.
TEST_F(JournalTest, PassesThatLeaveTheSlicesNoTimeStartTheFoldThemselves) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    int foldedInPass = 0;
    storage_testing::SetJournalSlices([&](double, size_t, bool foldStarted, bool inPass) {
        foldedInPass += foldStarted && inPass;
    });
    std::vector<std::string> expected;
    {
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        for (int pass = 0; pass < 40; ++pass) {
            for (int i = 0; i < 2; ++i) {
                expected.push_back("P" + std::to_string(pass) + "-" + std::to_string(i));
                Add(session, expected.back().c_str(), 0, 1);
            }
            ASSERT_TRUE(session.SaveChangedStatusChanges());
            // At most two bounds past the last fold, and a pass: the header, the records, the pass.
            const uint64_t log = LogSize();
            const uint64_t journal = expected.size() - (log - 32) / 80;
            EXPECT_LE(log, 32 + 2 * std::max<uint64_t>(32 + 4 * 80, journal * 80) + 2 * 80) << "pass " << pass;
            // A fold the pass started ends before the next pass.
            if (!session.JournalSlicesDue()) session.WaitForJournalFold();
        }
    }
    storage_testing::SetJournalSlices(nullptr);
    EXPECT_GT(foldedInPass, 0);
    EXPECT_EQ(JournalClients(), expected);
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// A fold the disk refuses is said once; the log keeps its records and the passes go on appending; a fold
// past a later bound on a sound disk folds them all.
TEST_F(JournalNoticeTest, AFoldTheDiskRefusesIsSaidOnceAndTheLogKeepsItsRecords) {
    storage_testing::SetJournalFoldBytes(32 + 4 * 80);
    TempFolder disk;
    storage_testing::SetJournalPath(disk.File("Vantrel.dat"));
    const std::string log = disk.File("Vantrel.dat.log");
    std::vector<std::string> expected;
    CVantrel_StorageController session;
    session.LoadStatusChanges();
    auto pass = [&](int changes) {
        for (int i = 0; i < changes; ++i) {
            expected.push_back("C" + std::to_string(expected.size()));
            Add(session, expected.back().c_str(), 0, 1);
        }
        EXPECT_TRUE(session.SaveChangedStatusChanges());
        session.WaitForJournalFold();
    };
    pass(2);
    {
        // The log is open already and takes the appends; the new journal cannot be made.
        FailingDisk failing(nullptr, disk.Path(), DiskFault::ReadOnly);
        pass(2);
        EXPECT_GT(failing.FailedWrites(), 0);
        ASSERT_EQ(sim.MessageWindow().size(), 1u);
        EXPECT_EQ(sim.MessageWindow()[0].text,
                  "The status changes appended to " + log + " could not be moved into the status change journal "
                  "(error 5); they stay in that file and are read back at the next start.");
        // The second fold, a bound later, fails unsaid.
        for (int i = 0; i < 3; ++i) pass(2);
        EXPECT_EQ(ReadFileBytes(log).size(), 32u + 10 * 80);
    }
    EXPECT_EQ(GetFileAttributesA(disk.File("Vantrel.dat").c_str()), INVALID_FILE_ATTRIBUTES);
    pass(6);
    EXPECT_NE(GetFileAttributesA(disk.File("Vantrel.dat").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadFileBytes(log).size(), 32u);
    CVantrel_StorageController reader;
    reader.LoadStatusChanges();
    std::vector<std::string> clients;
    for (const CVantrel_StatusChange& entry : reader.GetStatusChanges()) clients.push_back(entry.clientCode);
    EXPECT_EQ(clients, expected);
    EXPECT_EQ(sim.MessageWindow().size(), 1u);
}

// A shut-down whose journal the disk refuses says so even when a pass said it before, for nothing writes
// the journal after it: what the log keeps comes back at the next start, and what neither holds is
// counted.
TEST_F(JournalNoticeTest, AShutDownThatCannotWriteTheJournalSaysItAndWhatIsLost) {
    const struct {
        const char* name;
        int refusedPasses;  // passes of two changes on the full disk before the shut-down
        std::string said;
    } cases[] = {
        {"the log took every pass", 0,
         ". Every status change of this session stays in the file of records appended to it and is read back at "
         "the next start."},
        {"the disk filled under two passes", 2,
         "; 4 status changes of this session are neither in it nor in the file of records appended to it, and "
         "are lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder disk;
        storage_testing::SetJournalPath(disk.File("Vantrel.dat"));
        {
            CVantrel_StorageController killed;
            killed.LoadStatusChanges();
            for (const char* client : {"C001", "C002", "C003"}) Add(killed, client, 0, 1);
            ASSERT_TRUE(killed.SaveChangedStatusChanges());
        }
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        const size_t messages = sim.MessageWindow().size();
        {
            FailingDisk failing(nullptr, disk.Path(), DiskFault::Full, 0);
            for (int pass = 0; pass < c.refusedPasses; ++pass) {
                Add(session, "X", 0, 1), Add(session, "Y", 0, 1);
                EXPECT_FALSE(session.SaveChangedStatusChanges());
            }
            // The pass's failure was said once.
            EXPECT_EQ(sim.MessageWindow().size(), messages + (c.refusedPasses ? 1 : 0));
            session.SaveAndClear();
        }
        const size_t said = messages + (c.refusedPasses ? 1 : 0);
        ASSERT_EQ(sim.MessageWindow().size(), said + 1);
        EXPECT_EQ(sim.MessageWindow()[said].text, "The status change journal was not written to " +
                                                      disk.File("Vantrel.dat") + " at shut-down (error 112)" + c.said);
        CVantrel_StorageController restarted;
        restarted.LoadStatusChanges();
        EXPECT_EQ(restarted.GetStatusChanges().size(), 3u);
    }
}

// A log another program holds through the start is said (it was said only in the module's log file),
// and the session, which writes the journal whole instead, leaves the log as it is.
TEST_F(JournalNoticeTest, ALogThatCannotBeReadIsSaidAndLeftAsItIs) {
    JournalPasses({{"A", "B"}});
    const std::string log = LogBytes();
    storage_testing::SetJournalOpenRetries(1, nullptr);
    HANDLE held = CreateFileA(LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        CVantrel_StorageController session;
        session.LoadStatusChanges();
        EXPECT_TRUE(session.GetStatusChanges().empty());
        ASSERT_EQ(sim.MessageWindow().size(), 1u);
        EXPECT_EQ(sim.MessageWindow()[0].text, "The records appended to the status change journal in " + LogPath() +
                                                   " could not be read (error 32); the file is left as it is, and "
                                                   "the next start reads it again.");
        Add(session, "C", 0, 1);
        EXPECT_TRUE(session.SaveChangedStatusChanges());
    }
    CloseHandle(held);
    EXPECT_EQ(LogBytes(), log);
}

}  // namespace
