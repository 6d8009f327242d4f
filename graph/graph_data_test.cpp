#include "graph/graph_data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graph/graph_test_support.h"
#include "mail/record_lookup.h"
#include "platform/win/file.h"
#include "platform/win/message_box.h"

namespace {

using graph_test::kLogPath;
using graph_test::kStore;
using graph_test::Rec;

class GraphDataTest : public ::testing::Test {
 protected:
  void SetUp() override { win::ClearRecordedMessageBoxes(); }
  void TearDown() override { win::SetFileFault(nullptr); }

  // Writes the records (oldest first) and reads them as the graph does.
  GraphNodeList Load(const std::vector<Rec>& records, const std::string& tail = "") {
    drive_.Write(graph_test::Bytes(records) + tail);
    return LoadFile();
  }
  GraphNodeList LoadFile() {
    RecordLogFile stream;
    EXPECT_TRUE(stream.Open(kLogPath));
    GraphNodeList list;
    ReadGraphNodes(stream, list, kStore);
    return list;
  }

  graph_test::TempDrive drive_;
};

TEST_F(GraphDataTest, EmptyAndShortLogsGiveNoNode) {
  EXPECT_TRUE(Load({}).empty());
  EXPECT_TRUE(Load({}, std::string(849, 'x')).empty());
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
}

TEST_F(GraphDataTest, OneRecordFillsEveryField) {
  Rec r{.code = "NS", .x = 0.75, .y = 0.25, .sender = "Bob", .received = 45123.25};
  GraphNodeList list = Load({r});
  ASSERT_EQ(list.size(), 1u);
  const _GraphNodeStruct& n = *list[0];
  EXPECT_STREQ(n.code, "NS");
  EXPECT_FLOAT_EQ(n.x, 0.75f);
  EXPECT_FLOAT_EQ(n.y, 0.25f);
  EXPECT_EQ(n.sender, "Bob");
  EXPECT_EQ(n.received, "45123.25000000000000");
  EXPECT_EQ(n.recordOffset, 0);
  EXPECT_EQ(n.deleted, 0);
}

TEST_F(GraphDataTest, TornTailIsSkippedAndWholeRecordsStillRead) {
  std::vector<Rec> records;
  for (int i = 0; i < 3; ++i) records.push_back(Rec{.code = "TN", .received = 45000.0 + i});
  // The start of a fourth record whose write was cut short.
  std::string torn = graph_test::Bytes({Rec{.code = "NS", .received = 45010}}).substr(0, 300);
  GraphNodeList list = Load(records, torn);
  ASSERT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(list[i]->code, "TN");
    EXPECT_EQ(list[i]->recordOffset, 850 * i);
  }
}

TEST_F(GraphDataTest, RecordsOfOtherStoresAndBrokenRecordsAreSkipped) {
  std::vector<Rec> records = {
      Rec{.code = "TS", .received = 1},
      Rec{.code = "TS", .received = 2, .store = graph_test::kOtherStore},
      Rec{.code = "NN", .received = 3},
  };
  std::string bytes = graph_test::Bytes(records);
  // A record with only a few fields, and one of NUL bytes.
  char record[850];
  record_log::LayRecord("26/12/26 10:00:00.000\tNS\tABC\t0.5", record);
  bytes.append(record, sizeof record);
  bytes.append(850, '\0');
  drive_.Write(bytes);
  GraphNodeList list = LoadFile();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[0]->code, "TS");
  EXPECT_STREQ(list[1]->code, "NN");
}

// A correction record whose code came out empty: its fields move up by one,
// its store test fails and the mail shows by its older record.
TEST_F(GraphDataTest, RecordWithEmptyCodeIsSkipped) {
  GraphNodeList list = Load({Rec{.code = "NN", .x = 0.2, .y = 0.6}, Rec{.code = "", .x = 0.9}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0]->code, "NN");
  EXPECT_FLOAT_EQ(list[0]->x, 0.2f);
}

struct MergeCase {
  const char* name;
  std::vector<Rec> records;  // one mail, oldest first
  const char* code;
  float x, y;
  BYTE deleted;
};

class GraphMergeTest : public GraphDataTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(GraphMergeTest, OneNodePerMail) {
  const MergeCase& c = GetParam();
  GraphNodeList list = Load(c.records);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0]->code, c.code);
  EXPECT_FLOAT_EQ(list[0]->x, c.x);
  EXPECT_FLOAT_EQ(list[0]->y, c.y);
  EXPECT_EQ(list[0]->deleted, c.deleted);
  // The node stays at its newest record.
  EXPECT_EQ(list[0]->recordOffset, 850 * static_cast<int>(c.records.size() - 1));
}

const char kInbox[] = "Personal Folders\\Inbox";
constexpr const char* kDeleted = record_log::kDeletedFolderPath;

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphMergeTest,
    ::testing::Values(
        MergeCase{"CorrectionKeepsFilterScores",
                  {{.code = "NN", .x = 0.2, .y = 0.6}, {.code = "RS", .x = 0.9, .y = 0.1}},
                  "RS", 0.2f, 0.6f, 0},
        MergeCase{"MoveShowsLastMeaningfulRecord",
                  {{.code = "NS", .x = 0.8, .y = 0.3}, {.code = "RL", .x = 0, .y = 0}},
                  "NS", 0.8f, 0.3f, 0},
        MergeCase{"CorrectedTrainingMailKeepsOwnScores",
                  {{.code = "TS", .x = 0.8, .y = 0.3}, {.code = "RN", .x = 0.4, .y = 0.7}},
                  "RN", 0.4f, 0.7f, 0},
        MergeCase{"MoveChainPassesThrough",
                  {{.code = "NS", .x = 0.8, .y = 0.3}, {.code = "RL"}, {.code = "RL"}},
                  "NS", 0.8f, 0.3f, 0},
        MergeCase{"MoveOverCorrectionOverFilter",
                  {{.code = "NN", .x = 0.2, .y = 0.6}, {.code = "RS", .x = 0.9, .y = 0.1}, {.code = "RL"}},
                  "RS", 0.2f, 0.6f, 0},
        MergeCase{"CorrectionOverWhitelistKeepsOwnScores",
                  {{.code = "WL", .x = 0.2, .y = 0.6}, {.code = "RS", .x = 0.9, .y = 0.1}},
                  "RS", 0.9f, 0.1f, 0},
        MergeCase{"DeletedWhateverOlderRecordsSay",
                  {{.code = "TS", .x = 0.8, .y = 0.3}, {.code = "RL", .folder = kDeleted}},
                  "RL", 0.0f, 0.0f, 1},
        MergeCase{"NewerFilterRecordIsKept",
                  {{.code = "TN", .x = 0.1, .y = 0.9}, {.code = "NN", .x = 0.3, .y = 0.5, .folder = kInbox}},
                  "NN", 0.3f, 0.5f, 0},
        MergeCase{"SameTimeAndSenderAreOneMail",
                  {{.code = "TS", .x = 0.8, .y = 0.3, .subject = "one"},
                   {.code = "TN", .x = 0.1, .y = 0.9, .subject = "two", .entryId = "FF"}},
                  "TN", 0.1f, 0.9f, 0}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

TEST_F(GraphDataTest, SortedByReceivedNumberThenSenderBytes) {
  GraphNodeList list = Load({
      Rec{.code = "TS", .sender = "b", .received = 45000.5},
      Rec{.code = "TS", .sender = "\xC3\xA9ric", .received = 45000.5},  // above ASCII
      Rec{.code = "TS", .sender = "a", .received = 9999.0},  // shorter text, smaller number
      Rec{.code = "TS", .sender = "Z", .received = 45000.5},
  });
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->sender, "a");
  EXPECT_EQ(list[1]->sender, "Z");
  EXPECT_EQ(list[2]->sender, "b");
  EXPECT_EQ(list[3]->sender, "\xC3\xA9ric");
}

std::unique_ptr<_GraphNodeStruct> Node(const char* code, const char* received, const char* sender,
                                       float x = 0, float y = 0, BYTE deleted = 0) {
  auto n = std::make_unique<_GraphNodeStruct>();
  std::snprintf(n->code, sizeof n->code, "%s", code);
  n->received = received;
  n->sender = sender;
  n->x = x;
  n->y = y;
  n->deleted = deleted;
  return n;
}

TEST(GraphInsertTest, BisectionFindsMailOrInsertionPoint) {
  GraphNodeList list;
  EXPECT_TRUE(InsertGraphNode(list, Node("TS", "2.0", "m")));
  EXPECT_TRUE(InsertGraphNode(list, Node("TS", "1.0", "m")));
  EXPECT_TRUE(InsertGraphNode(list, Node("TS", "2.0", "a")));
  EXPECT_TRUE(InsertGraphNode(list, Node("TS", "10.0", "a")));
  int pos = -1;
  EXPECT_TRUE(FindGraphNodePos(list, &pos, "2.00", "m"));  // equal as numbers
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(FindGraphNodePos(list, &pos, "2.0", "n"));
  EXPECT_EQ(pos, 3);
  EXPECT_FALSE(FindGraphNodePos(list, &pos, "0.5", "m"));
  EXPECT_EQ(pos, 0);
  EXPECT_FALSE(FindGraphNodePos(list, &pos, "11", "a"));
  EXPECT_EQ(pos, 4);
  // An older record of a listed mail merges and is not inserted.
  EXPECT_FALSE(InsertGraphNode(list, Node("NN", "2.0", "m", 0.3f, 0.4f)));
  EXPECT_EQ(list.size(), 4u);
  EXPECT_STREQ(list[2]->code, "TS");
}

TEST(GraphInsertTest, NumbersOfTextThatIsNoNumberAreZero) {
  EXPECT_EQ(GraphNumber("0.1250000"), 0.125);
  EXPECT_EQ(GraphNumber("+1.5"), 1.5);
  EXPECT_EQ(GraphNumber("abc"), 0);
  EXPECT_EQ(GraphNumber(""), 0);
  EXPECT_EQ(GraphNumber("nan"), 0);
  EXPECT_EQ(GraphNumber("inf"), 0);
  EXPECT_EQ(GraphNumber("45000.5\r\n"), 45000.5);
}

// The one-pass reading gives exactly what record-by-record insertion gives.
TEST_F(GraphDataTest, ReadingMatchesInsertionOneByOne) {
  std::mt19937 random(7);
  const char* codes[] = {"TS", "TN", "NS", "NN", "RS", "RN", "RL", "WL", "NC", "TF"};
  const char* senders[] = {"a", "b", "Zed", "\xC3\xA9"};
  std::vector<Rec> records;
  for (int i = 0; i < 400; ++i) {
    Rec r;
    r.code = codes[random() % 10];
    r.x = (random() % 100) / 100.0;
    r.y = (random() % 100) / 100.0;
    r.sender = senders[random() % 4];
    r.received = 45000 + random() % 40;
    if (random() % 10 == 0) r.folder = kDeleted;
    if (random() % 15 == 0) r.store = graph_test::kOtherStore;
    records.push_back(r);
  }
  GraphNodeList read = Load(records);

  GraphNodeList inserted;
  for (std::size_t i = records.size(); i-- > 0;) {
    std::string bytes = graph_test::Bytes({records[i]});
    auto node = std::make_unique<_GraphNodeStruct>();
    if (!ParseGraphRecord(bytes, kStore, static_cast<std::int32_t>(850 * i), *node)) continue;
    InsertGraphNode(inserted, std::move(node));
  }
  ASSERT_EQ(read.size(), inserted.size());
  ASSERT_GT(read.size(), 50u);
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(read[i]->code, inserted[i]->code);
    EXPECT_EQ(read[i]->x, inserted[i]->x);
    EXPECT_EQ(read[i]->y, inserted[i]->y);
    EXPECT_EQ(read[i]->sender, inserted[i]->sender);
    EXPECT_EQ(read[i]->received, inserted[i]->received);
    EXPECT_EQ(read[i]->recordOffset, inserted[i]->recordOffset);
    EXPECT_EQ(read[i]->deleted, inserted[i]->deleted);
  }
}

// What the list held before counts as newer than every record read.
TEST_F(GraphDataTest, ReadingMergesIntoListedNodes) {
  drive_.Write(graph_test::Bytes({Rec{.code = "NN", .x = 0.2, .y = 0.6, .received = 45000.5}}));
  GraphNodeList list;
  list.push_back(Node("RS", "45000.50000000000000", "Alice", 0.9f, 0.1f));
  list.push_back(nullptr);  // an entry already plotted
  RecordLogFile stream;
  ASSERT_TRUE(stream.Open(kLogPath));
  ReadGraphNodes(stream, list, kStore);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0]->code, "RS");
  EXPECT_FLOAT_EQ(list[0]->x, 0.2f);
}

TEST_F(GraphDataTest, ReadErrorShowsBoxAndReadingGoesOn) {
  drive_.Write(graph_test::Bytes({Rec{.code = "TS", .received = 1}, Rec{.code = "TN", .received = 2},
                                  Rec{.code = "NS", .received = 3}}));
  RecordLogFile stream;
  ASSERT_TRUE(stream.Open(kLogPath));
  int reads = 0;
  win::SetFileFault([&](std::string_view op, std::string_view) -> DWORD {
    return op == "ReadFile" && ++reads == 2 ? ERROR_READ_FAULT : 0;
  });
  GraphNodeList list;
  ReadGraphNodes(stream, list, kStore);
  win::SetFileFault(nullptr);
  ASSERT_EQ(list.size(), 2u);  // the middle record was lost
  EXPECT_STREQ(list[0]->code, "TS");
  EXPECT_STREQ(list[1]->code, "NS");
  auto boxes = win::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "File Error");
  EXPECT_FALSE(boxes[0].text.empty());
}

TEST_F(GraphDataTest, CancelStopsReading) {
  drive_.Write(graph_test::Bytes({Rec{.code = "TS", .received = 1}, Rec{.code = "TN", .received = 2}}));
  RecordLogFile stream;
  ASSERT_TRUE(stream.Open(kLogPath));
  std::atomic<BYTE> cancel{1};
  GraphNodeList list;
  ReadGraphNodes(stream, list, kStore, &cancel);
  EXPECT_TRUE(list.empty());
}

}  // namespace
