// The pieces behind chosen-file bodies: byte ranges of a file and the throttle of progress reports.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "file_range.h"
#include "host_test_support.h"
#include "upload_progress.h"

namespace mavoli {
namespace {

using namespace std::chrono_literals;

// Bytes add up even while reports are held back: the fourth write reports 400, not 100. The fifth
// brings the sum to 900 in silence, and the sixth reaches 1000 and reports only 20 ms after the
// previous report.
TEST(UploadProgressThrottle, ReportsAtMostOncePerIntervalAndAlwaysTheLastByte) {
  UploadProgressThrottle throttle(1000, 250ms);
  // Time is handed in with each write, so the test needs no sleeping and hits 249 ms and 250 ms
  // exactly.
  auto t0 = UploadProgressThrottle::Clock::time_point{} + 10s;
  struct Step {
    uint64_t bytes;
    std::chrono::milliseconds at;
    std::optional<uint64_t> reported;
  } steps[] = {
      {100, 0ms, 100},    // the first write reports
      {100, 100ms, {}},   // too soon
      {100, 249ms, {}},
      {100, 250ms, 400},  // the interval has passed
      {500, 260ms, {}},
      {100, 270ms, 1000}, // the last byte always reports
  };
  for (const auto& step : steps) {
    auto report = throttle.wrote(step.bytes, t0 + step.at);
    EXPECT_EQ(report.has_value(), step.reported.has_value()) << step.at.count();
    if (report && step.reported) {
      EXPECT_EQ(report->sent, *step.reported);
      EXPECT_EQ(report->total, 1000);
    }
  }
  // Only 1 ms has passed since the last report, so restart() must clear the interval as well as
  // the byte count: the next report says 10, not 1010.
  throttle.restart();
  auto again = throttle.wrote(10, t0 + 271ms);
  ASSERT_TRUE(again.has_value()) << "a resent body reports from its first write";
  EXPECT_EQ(again->sent, 10u);
}

// Without a length the range runs to the end of the file, so offset 4 of 10 gives 6 bytes. An
// empty range at the very end is valid, while {4, 7} would end at 11 and is refused. For {1,
// UINT64_MAX} the sum of offset and length wraps to 0 and would pass a plain comparison with the
// size.
TEST(FileRange, ResolvedAgainstTheFileSize) {
  struct Row {
    FileRange wanted;
    uint64_t size;
    std::optional<std::pair<uint64_t, uint64_t>> resolved;
  } rows[] = {
      {{0, std::nullopt}, 10, std::pair<uint64_t, uint64_t>{0, 10}},
      {{4, std::nullopt}, 10, std::pair<uint64_t, uint64_t>{4, 6}},
      {{4, 6}, 10, std::pair<uint64_t, uint64_t>{4, 6}},
      {{10, 0}, 10, std::pair<uint64_t, uint64_t>{10, 0}},
      {{4, 7}, 10, std::nullopt},
      {{11, std::nullopt}, 10, std::nullopt},
      {{1, UINT64_MAX}, 10, std::nullopt},  // no wrap-around
  };
  for (const auto& row : rows) {
    auto resolved = resolve_file_range(row.wanted, row.size);
    // Stops the test on a mismatch, so that below both sides hold a value or neither does.
    ASSERT_EQ(resolved.ok(), row.resolved.has_value()) << row.wanted.offset;
    if (resolved) {
      EXPECT_EQ(resolved->offset, row.resolved->first);
      EXPECT_EQ(*resolved->length, row.resolved->second);
    }
  }
}

TEST(FileRange, StreamsExactlyItsBytesAndFailsWhenTheFileShrinksMidway) {
  testing::TempDir folder;
  std::string content;
  // Multiplying by 7 runs through all 256 byte values before repeating, so a range that starts a
  // few bytes off does not compare equal.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7);
  std::ofstream(folder.file("part.bin"), std::ios::binary) << content;

  auto body = open_file_range(folder.file("part.bin"), FileRange{123, 150000});
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(body->length, 150000u);
  std::string read;
  char buffer[8192];
  // The range is larger than the buffer, so this also covers a range spread over many reads. The
  // loop ends on an error as well, which the comparison below then catches as missing bytes.
  for (gssize n; (n = g_input_stream_read(body->stream.get(), buffer, sizeof buffer, nullptr, nullptr)) > 0;) {
    read.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_TRUE(read == content.substr(123, 150000));

  auto cut = open_file_range(folder.file("part.bin"), FileRange{0, 200000});
  ASSERT_TRUE(cut.ok());
  // One read of at most 8192 bytes makes sure that streaming has begun before the file is cut.
  ASSERT_GT(g_input_stream_read(cut->stream.get(), buffer, sizeof buffer, nullptr, nullptr), 0);
  // The body promised 200000 bytes and the file now ends at 10000.
  std::filesystem::resize_file(folder.file("part.bin"), 10000);
  g_autoptr(GError) error = nullptr;
  gssize n;
  // Reads whatever is left. A result of 0 would look like a normal end, so the stream has to
  // finish with a negative one.
  while ((n = g_input_stream_read(cut->stream.get(), buffer, sizeof buffer, nullptr, &error)) > 0) {
  }
  EXPECT_LT(n, 0) << "a short file must not read as a complete part";

  EXPECT_FALSE(open_file_range(folder.file("missing.bin"), FileRange{}).ok());
  EXPECT_FALSE(open_file_range(folder.path().string(), FileRange{}).ok()) << "a folder is no body";
}

}  // namespace
}  // namespace mavoli
