// libFuzzer target: arbitrary bytes through the reply decoders, as the window calls them, in
// every state they read. The first bytes of an input set the state, the rest is the received
// frame:
//
//   [0]      mode bits
//              bit 0     page mode: a frame of at least four bytes is taken as a memory page
//              bits 1-4  unused (the seeds of an earlier layout set them; they change nothing)
//              bit 5     seal: the frame's last two bytes become the CRC the entry checks
//                        want, so that mutated bodies reach the decoders behind them
//   [1]      device version: 0, 8, 10, 110, 120, 210, or (any other value) the word in [2..3]
//   [2..3]   the other device version, high byte first
//   [4..5]   the device's shunt millivolts (0 with version 10 has no scale at all)
//   [6..7]   the device's shunt amperes
//   [8..9]   the nominal voltage
//   [10..11] the memory address the page mode shows its progress at
//   [12..]   the frame, as the reply wait leaves it
//
// Besides the sanitizers' findings, an input fails when a decoder breaks its own promise: a
// measurement read from a frame that ends before the year, or a configuration field kept
// after a field the frame cut short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/numfmt.h"
#include "decode/device_time.h"
#include "decode/replies.h"
#include "link/crc16.h"
#include "link/protocol.h"
#include "memory/page.h"

namespace {

namespace proto = zv::proto;

unsigned Word(const uint8_t* data, std::size_t at) { return static_cast<unsigned>(data[at] << 8 | data[at + 1]); }

constexpr std::size_t kHeaderBytes = 12;
// Where the texts go, so that making them is not optimised away.
volatile std::size_t gShown = 0;
constexpr int kVersions[] = {0, 8, 10, 110, 120, 210};

[[noreturn]] void Broken(const char* promise) {
  std::fprintf(stderr, "decode_reply_fuzzer: %s\n", promise);
  std::abort();
}

// The texts the window makes of a reading, so that their formatting sees every value too.
std::size_t ShownLength(const proto::MeasurementValues& v) {
  const zv::DeviceTime& t = v.time;
  return DeviceTimeText(t.day, t.month, t.year, t.hour, t.minute, t.seconds).size() +
         zfw::Format("%03.2f", v.current).size() + zfw::Format("%3.2f", v.voltage).size() +
         zfw::Format("%5.2f", v.charge).size() + zfw::Format("%5.2f", v.power).size();
}

void Measurement(std::span<const uint8_t> frame, const proto::Scaling& scaling) {
  const auto values = proto::DecodeMeasurementReply(frame, scaling);
  const bool whole = frame.size() > proto::RegisterOffset(proto::measurement::kYear) + 1;
  if (values.has_value() != whole) Broken("a measurement was read from a frame too short for it, or not from one long enough");
  if (values) gShown = gShown + ShownLength(*values);
}

void Configuration(std::span<const uint8_t> frame) {
  const proto::ConfigReply c = proto::DecodeConfigReply(frame);
  // Every field depends on the one before it having come.
  const bool ordered = (!c.serialNumber || c.version) && (!c.shuntAmps || c.serialNumber) &&
                       (!c.shuntSettable || c.shuntAmps) && (!c.nominalVoltage || c.shuntSettable) &&
                       (!c.word || c.nominalVoltage);
  if (!ordered) Broken("a configuration field was kept after one the frame cut short");
}

void Page(std::span<const uint8_t> frame, const proto::ScaleFactors& factors, uint32_t nominalVoltage, int address,
          int version) {
  // Whatever comes is taken as a page, but none is read past its end.
  if (frame.size() < proto::kPageBytes) return;
  std::string rows;
  for (std::size_t i = 0; i < proto::kRecordsPerPage; ++i) {
    zv::mem::RecordValues record;
    // The window's own page mode reads the raw voltage unsigned.
    if (zv::mem::DecodeRecord(frame.data() + i * proto::kRecordBytes, factors, nominalVoltage, true, record)) {
      zv::mem::AppendDumpRow(rows, record);
    }
  }
  gShown = gShown + rows.size() + zv::mem::ProgressPercent(address, version).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return -1;  // not worth keeping in the corpus

  const uint8_t mode = data[0];
  const bool pageMode = (mode & 0x01) != 0;
  const bool seal = (mode & 0x20) != 0;
  const uint8_t versionPick = data[1];
  const int version = versionPick < std::size(kVersions) ? kVersions[versionPick] : static_cast<int>(Word(data, 2));
  const proto::ScaleFactors factors = proto::ScaleFactorsFor(version, Word(data, 6), Word(data, 4));
  const uint32_t nominalVoltage = Word(data, 8);
  const auto address = static_cast<int>(Word(data, 10));

  std::vector<uint8_t> frame(data + kHeaderBytes, data + size);
  if (seal && frame.size() >= proto::kMinReplyLength) {
    // The entry check covers the low byte of the count only, and so does the seal.
    const std::size_t covered = (frame.size() - proto::kCrcBytes) & 0xFF;
    const uint16_t crc = zv::Crc16ModbusBytes(frame.data(), covered);
    frame[frame.size() - 2] = static_cast<uint8_t>(crc & 0xFF);
    frame[frame.size() - 1] = static_cast<uint8_t>(crc >> 8);
  }

  if (pageMode && frame.size() >= proto::kMinReplyLength) {
    Page(frame, factors, nominalVoltage, address, version);
    return 0;
  }
  if (proto::CheckFrame(frame) != proto::FrameCheck::kValid) return 0;
  switch (frame[proto::kFunctionOffset]) {
    case proto::kFnReadInput:
      Measurement(frame, {factors, version, nominalVoltage});
      break;
    case proto::kFnReadConfig:
      Configuration(frame);
      break;
    default:
      break;
  }
  return 0;
}
