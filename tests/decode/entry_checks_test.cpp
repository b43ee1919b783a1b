// The checks every reply passes before it is decoded, and the dispatch on its function code.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "decode_fixture.h"

namespace {

using ztest::Bytes;

// One frame that fails the entry checks, or one whose function code the decoder does not act on.
// receiveToggle and language vary so the outcome is shown not to depend on them.
struct EntryCase {
  const char* name;
  Bytes frame;
  int receiveToggle;
  int language;
  std::optional<std::string> status;  // nothing: the status line keeps its text
  zv::proto::FrameCheck check;
};

const Bytes kMeasurement = ztest::MeasurementReply({.i50Rms = 1234, .voltage = 2500, .charge = 777, .milliseconds = 1000});

class EntryChecks : public ztest::DecodeFixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryChecks, ChangeOnlyTheStatusAndRefresh) {
  const EntryCase& c = GetParam();
  // A window that has already read its logger, so that a change would show.
  Decode(ztest::ConfigurationReply({.version = 8, .serial = 42, .shuntMillivolts = 75, .shuntAmps = 500,
                                     .nominalVoltage = 12, .word = 0x1064}));
  Decode(ztest::MeasurementReply({.i50Rms = 100, .voltage = 5000, .charge = -314, .milliseconds = 9500,
                                  .hour = 14, .minute = 5, .month = 3, .day = 7, .year = 15}));
  dlg->m_bReceiveData = c.receiveToggle;
  Language(c.language);
  ShowStatus("before");
  const auto before = Decodable();
  // Set after the snapshot and shown only once the controls are refreshed, so the poll-period text
  // proves a refresh happened even when the frame was rejected.
  dlg->m_nRecordPollMs = 777;  // a member the decoder does not write, not yet on screen

  Decode(c.frame);

  EXPECT_EQ(Text(IDC_STATUS), c.status.value_or("before"));
  EXPECT_EQ(zv::proto::CheckFrame(c.frame), c.check);
  EXPECT_EQ(Decodable(), before);
  EXPECT_EQ(Text(IDC_POLL_PERIOD), "777") << "the controls are refreshed";
  EXPECT_TRUE(view.MessageBoxes().empty());
}

// Fewer than four bytes is too short whatever the receive toggle, and a four-byte frame already
// gets the CRC check. A CRC with its bytes swapped fails. Code 0x65 and the exception codes 0x84
// and 0x90 pass the checks but change nothing, not even the status.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryChecks,
    ::testing::Values(
        EntryCase{"NothingReceived", {}, 0, 0, "Ошибка приема", zv::proto::FrameCheck::kTooShort},
        EntryCase{"OneByte", {0x01}, 0, 1, "Receive error", zv::proto::FrameCheck::kTooShort},
        EntryCase{"TwoBytes", {0x01, 0x04}, 0, 0, "Ошибка приема", zv::proto::FrameCheck::kTooShort},
        EntryCase{"ThreeBytes", {0x01, 0x10, 0xC0}, 0, 1, "Receive error", zv::proto::FrameCheck::kTooShort},
        EntryCase{"NothingReceivedWhileReceivingData", {}, 1, 1, "Receive error", zv::proto::FrameCheck::kTooShort},
        EntryCase{"ThreeBytesWhileReceivingData", {0x01, 0x04, 0x22}, 1, 0, "Ошибка приема", zv::proto::FrameCheck::kTooShort},
        EntryCase{"CrcHighByteFirstRu", ztest::CrcSwapped(kMeasurement), 0, 0, "Ошибка CRC", zv::proto::FrameCheck::kCrcError},
        EntryCase{"CrcHighByteFirstEn", ztest::CrcSwapped(kMeasurement), 0, 1, "CRC error", zv::proto::FrameCheck::kCrcError},
        EntryCase{"ShortestReplyWithBadCrc", {0x01, 0x10, 0x00, 0x00}, 0, 1, "CRC error", zv::proto::FrameCheck::kCrcError},
        EntryCase{"ConfigurationWriteCode", ztest::Sealed({0x01, 0x65}), 0, 1, std::nullopt, zv::proto::FrameCheck::kValid},
        EntryCase{"ConfigurationWriteEcho",
                  ztest::Sealed({0x01, 0x65, 0x0C, 0x00, 0x21, 0, 0, 0, 0, 0, 0, 0x00, 0x32, 0x01, 0x2C}), 0, 0,
                  std::nullopt, zv::proto::FrameCheck::kValid},
        EntryCase{"ExceptionToAMeasurementRequest", ztest::Sealed({0x01, 0x84, 0x02}), 0, 1, std::nullopt, zv::proto::FrameCheck::kValid},
        EntryCase{"ExceptionToAWrite", ztest::Sealed({0x01, 0x90, 0x04}), 0, 0, std::nullopt, zv::proto::FrameCheck::kValid}),
    [](const auto& info) { return std::string(info.param.name); });

using ReplyChecks = ztest::DecodeFixture;

TEST_F(ReplyChecks, TheCrcCoversEveryByteBeforeIt) {
  // One bit changed anywhere in a measurement reply fails the check.
  for (std::size_t i = 0; i + 2 < kMeasurement.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes frame = kMeasurement;
    frame[i] ^= 0x01;
    ShowStatus("before");
    Decode(frame);
    EXPECT_EQ(Text(IDC_STATUS), "Ошибка CRC");
    EXPECT_EQ(zv::proto::CheckFrame(frame), zv::proto::FrameCheck::kCrcError);
    // A fresh window shows a current of 0, and the rejected frame leaves it that way.
    EXPECT_EQ(Text(IDC_CURRENT), "0");
  }
}

struct AckCase {
  const char* name;
  int language;
  std::string status;
};

class Acknowledgement : public ztest::DecodeFixture, public ::testing::WithParamInterface<AckCase> {};

TEST_P(Acknowledgement, ShowsSuccessAndNothingElse) {
  Language(GetParam().language);
  ShowStatus("before");
  const auto before = Decodable();
  // An acknowledgement changes only the status line, to success in the window's language.
  Decode(ztest::Acknowledgement(0x000B, 4));
  EXPECT_EQ(Text(IDC_STATUS), GetParam().status);
  EXPECT_EQ(Decodable(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, Acknowledgement,
                         ::testing::Values(AckCase{"Ru", 0, "Успешно"}, AckCase{"En", 1, "Successfully"},
                                           // A flag that names neither language leaves the line.
                                           AckCase{"NeitherLanguage", 2, "before"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplyChecks, TheAddressByteIsNotLookedAt) {
  Language(1);
  // Address 0x7F instead of the 0x01 used elsewhere, and the reply still shows success.
  Decode(ztest::Sealed({0x7F, 0x10, 0x00, 0x14, 0x00, 0x02}));
  EXPECT_EQ(Text(IDC_STATUS), "Successfully");
}

}  // namespace
