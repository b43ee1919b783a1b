/*
 * Provides an in-memory serial port for tests. ScriptedSerialBackend maps names to shared
 * ScriptedDevice objects, and Open hands out a ScriptedPort that forwards each call to its device
 * after a hang-up check. The device keeps all its state under one mutex: written frames, queued
 * replies or a responder, the reply now arriving, and unread bytes left from earlier replies. A
 * write installs the next reply, polls or the device clock decide how much of it has arrived, and
 * reads drain older leftovers before it. Session numbers tie each port to one open, so PlugIn
 * makes every earlier port report a hang-up.
 */
#include "platform/scripted_port.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zv {

namespace {

// A port handed out by ScriptedSerialBackend; everything it does goes to its device, which
// is what the test looks at.
class ScriptedPort final : public ISerialPort {
 public:
  ScriptedPort(std::shared_ptr<ScriptedDevice> device, std::string name, int session, std::string instance)
      : device_(std::move(device)), name_(std::move(name)), session_(session), instance_(std::move(instance)) {}
  // OnClose clears the open flag only while this port's session is still the latest, so a port
  // from before PlugIn cannot close a newer open.
  ~ScriptedPort() override { device_->OnClose(session_); }

  ScriptedPort(const ScriptedPort&) = delete;
  ScriptedPort& operator=(const ScriptedPort&) = delete;

  const std::string& Name() const override { return name_; }
  std::string Instance() const override { return instance_; }

  PortError GetSettings(LineSettings& settings) override {
    if (PortError e = device_->OnCheck(session_, "GetSettings"); !e.ok()) return e;
    settings = device_->Settings();
    return {};
  }

  PortError SetSettings(const LineSettings& settings) override {
    if (PortError e = device_->OnCheck(session_, "SetSettings"); !e.ok()) return e;
    device_->OnSetSettings(settings);
    return {};
  }

  PortError Write(const uint8_t* data, std::size_t size, std::size_t& written) override {
    written = 0;
    if (PortError e = device_->OnCheck(session_, "write"); !e.ok()) return e;
    // Handing over nothing puts nothing on the line, so the device sees no frame.
    if (size > 0) device_->OnWrite(data, size);
    written = size;
    return {};
  }

  PortError QueryStatus(QueueStatus& status) override {
    status = QueueStatus{};
    if (PortError e = device_->OnCheck(session_, "status"); !e.ok()) return e;
    status.inQueue = device_->OnPoll();
    return {};
  }

  PortError Read(uint8_t* data, std::size_t size, std::size_t& read) override {
    read = 0;
    if (PortError e = device_->OnCheck(session_, "read"); !e.ok()) return e;
    read = size == 0 ? 0 : device_->OnRead(data, size);
    return {};
  }

  // Looks at the start, at every timed arrival or hang-up due before the deadline, and at the
  // deadline, sleeping on the device's clock in between: in virtual time a wait lasts exactly
  // as long as the script says. Each look is one poll of a poll-paced reply.
  PortError WaitForInput(std::size_t beyond, uint32_t timeoutMs, uint32_t& waiting) override {
    waiting = 0;
    IClock& clock = device_->Clock();
    const uint32_t start = clock.TickCount();
    for (;;) {
      if (PortError e = device_->OnCheck(session_, "poll"); !e.ok()) return e;
      const uint32_t count = device_->OnPoll();
      // Unsigned subtraction keeps spent right even when the 32-bit tick count wraps.
      const uint32_t spent = clock.TickCount() - start;
      if (count > beyond || spent >= timeoutMs) {
        waiting = count;
        return {};
      }
      // Sleeps to the deadline or to the next scripted event, whichever is sooner. For example,
      // timeoutMs 100 and a timed arrival 30 ms after the write (written at start) give a 30 ms
      // sleep and a second look at 30. The floor of 1 keeps a zero from spinning.
      uint32_t step = timeoutMs - spent;
      if (uint32_t next = 0; device_->NextEventIn(next)) step = std::min(step, std::max<uint32_t>(next, 1));
      clock.Sleep(step);
    }
  }

 private:
  std::shared_ptr<ScriptedDevice> device_;
  std::string name_;
  const int session_;
  const std::string instance_;
};

}  // namespace

ScriptedDevice::ScriptedDevice(std::string name, IClock* clock)
    : name_(std::move(name)),
      ownClock_(clock ? nullptr : std::make_unique<VirtualClock>()),
      clock_(clock ? clock : ownClock_.get()) {}

void ScriptedDevice::HangUp(uint32_t afterMs) {
  std::lock_guard lock(mu_);
  lossSet_ = true;
  // The tick may wrap; LostLocked compares by signed difference.
  lossTick_ = clock_->TickCount() + afterMs;
}

void ScriptedDevice::PlugIn() {
  std::lock_guard lock(mu_);
  lossSet_ = false;
  // The handle open before the loss belongs to a device that no longer exists.
  ++session_;
  // A new generation changes the instance text that later opens report.
  ++generation_;
  // The old port may still exist, but its session is stale, so the next open is not refused as
  // busy.
  open_ = false;
}

void ScriptedDevice::ReportNoInstance() {
  std::lock_guard lock(mu_);
  instanceKnown_ = false;
}

bool ScriptedDevice::LostLocked(int session) const {
  if (session != session_) return true;
  // The signed difference holds across a wrap. With lossTick_ 5 and tick 3 it is -2, which means
  // not yet lost.
  return lossSet_ && static_cast<int32_t>(clock_->TickCount() - lossTick_) >= 0;
}

PortError ScriptedDevice::OnCheck(int session, const char* operation) const {
  std::lock_guard lock(mu_);
  if (!LostLocked(session)) return {};
  return MakePortError(PortErrorKind::kHangUp, 0, std::string(operation) + " " + name_ + ": the device hung up");
}

bool ScriptedDevice::NextEventIn(uint32_t& ms) const {
  std::lock_guard lock(mu_);
  bool any = false;
  ms = 0;
  const auto consider = [&](uint32_t in) {
    // Keeps the smallest delay seen.
    if (!any || in < ms) ms = in;
    any = true;
  };
  const uint32_t since = SinceWriteLocked();
  for (const ScriptedArrival& a : current_.timed) {
    // Only arrivals still to come count; those already due are not events.
    if (a.atMs > since) consider(a.atMs - since);
  }
  const auto untilLoss = static_cast<int32_t>(lossTick_ - clock_->TickCount());
  if (lossSet_ && untilLoss > 0) consider(static_cast<uint32_t>(untilLoss));
  return any;
}

void ScriptedDevice::QueueReply(ScriptedReply reply) {
  std::lock_guard lock(mu_);
  queued_.push_back(std::move(reply));
}

void ScriptedDevice::SetResponder(
    std::function<ScriptedReply(const std::vector<uint8_t>& request)> responder) {
  std::lock_guard lock(mu_);
  responder_ = std::move(responder);
}

void ScriptedDevice::FailOpen(PortError error) {
  std::lock_guard lock(mu_);
  openError_ = std::move(error);
}

std::vector<std::vector<uint8_t>> ScriptedDevice::Written() const {
  std::lock_guard lock(mu_);
  return written_;
}

int ScriptedDevice::OpenCount() const {
  std::lock_guard lock(mu_);
  return openCount_;
}

int ScriptedDevice::PollCount() const {
  std::lock_guard lock(mu_);
  return polls_;
}

LineSettings ScriptedDevice::Settings() const {
  std::lock_guard lock(mu_);
  return settings_;
}

bool ScriptedDevice::IsOpen() const {
  std::lock_guard lock(mu_);
  return open_;
}

PortError ScriptedDevice::OnOpen(int& session, std::string& instance) {
  std::lock_guard lock(mu_);
  if (!openError_.ok()) return openError_;
  // With the current session, this is true only once the scheduled loss time has come.
  if (lossSet_ && LostLocked(session_)) return MakePortError(PortErrorKind::kNotFound, 0, "open " + name_ + ": no such port");
  if (open_) return MakePortError(PortErrorKind::kBusy, 0, "open " + name_ + ": port is busy");
  open_ = true;
  ++openCount_;
  // Bumping the counter makes any port holding an older session report a hang-up.
  session = ++session_;
  instance = instanceKnown_ ? name_ + "#" + std::to_string(generation_) : std::string();
  // A fresh open discards whatever an earlier open left unread.
  pending_.clear();
  current_ = ScriptedReply{};
  arrived_ = 0;
  delivered_ = 0;
  return {};
}

void ScriptedDevice::OnClose(int session) {
  std::lock_guard lock(mu_);
  if (session == session_) open_ = false;
}

void ScriptedDevice::OnWrite(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> frame(data, data + size);
  std::function<ScriptedReply(const std::vector<uint8_t>&)> responder;
  {
    std::lock_guard lock(mu_);
    written_.push_back(frame);
    // Queued replies take precedence over the responder.
    if (!queued_.empty()) {
      ScriptedReply reply = std::move(queued_.front());
      queued_.pop_front();
      StartReplyLocked(std::move(reply));
      return;
    }
    responder = responder_;
  }
  // The responder runs without the lock so that it may script the device further.
  ScriptedReply reply;
  // With no responder the reply is empty and silent, but installing it still carries the previous
  // reply's unread bytes into pending_.
  if (responder) reply = responder(frame);
  std::lock_guard lock(mu_);
  StartReplyLocked(std::move(reply));
}

void ScriptedDevice::StartReplyLocked(ScriptedReply reply) {
  // Whatever of the earlier reply the program did not read is still in the port's queue.
  if (delivered_ < current_.bytes.size()) {
    // Moves all unread bytes, including those not yet counted as arrived.
    pending_.insert(pending_.end(), current_.bytes.begin() + static_cast<std::ptrdiff_t>(delivered_),
                    current_.bytes.end());
  }
  current_ = std::move(reply);
  arrived_ = 0;
  delivered_ = 0;
  // Resets the poll count so the arrival list is indexed afresh for the new reply.
  polls_ = 0;
  writeTick_ = clock_->TickCount();
}

uint32_t ScriptedDevice::OnPoll() {
  std::lock_guard lock(mu_);
  ++polls_;
  const std::size_t total = current_.bytes.size();
  std::size_t now = total;
  // Timed pacing overrides the per-poll list. The last due entry in list order sets the count:
  // entries {10 ms, 4} and {20 ms, 8} give 4 bytes at 15 ms.
  if (!current_.timed.empty()) {
    now = 0;
    const uint32_t since = SinceWriteLocked();
    for (const ScriptedArrival& a : current_.timed) {
      if (a.atMs <= since) now = std::min(a.count, total);
    }
  } else if (const auto index = static_cast<std::size_t>(polls_ - 1); index < current_.arrival.size()) {
    now = std::min(current_.arrival[index], total);
  }
  // The arrived count never decreases, so a smaller later entry cannot take bytes back.
  arrived_ = std::max(arrived_, now);
  const std::size_t waiting = pending_.size() + (arrived_ - delivered_);
  // Clamps the count to the 32-bit field of the interface.
  return static_cast<uint32_t>(std::min<std::size_t>(waiting, std::numeric_limits<uint32_t>::max()));
}

std::size_t ScriptedDevice::OnRead(uint8_t* data, std::size_t size) {
  std::lock_guard lock(mu_);
  // Older leftovers are read first, ahead of the current reply.
  const std::size_t fromPending = std::min(size, pending_.size());
  if (fromPending > 0) {
    std::memcpy(data, pending_.data(), fromPending);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(fromPending));
  }
  const std::size_t fromCurrent = std::min(size - fromPending, arrived_ - delivered_);
  if (fromCurrent > 0) {
    std::memcpy(data + fromPending, current_.bytes.data() + delivered_, fromCurrent);
    delivered_ += fromCurrent;
  }
  return fromPending + fromCurrent;
}

void ScriptedDevice::OnSetSettings(const LineSettings& s) {
  std::lock_guard lock(mu_);
  settings_ = s;
}

std::shared_ptr<ScriptedDevice> ScriptedSerialBackend::AddDevice(const std::string& name) {
  std::lock_guard lock(mu_);
  auto& device = devices_[name];
  // Adding an existing name returns the same device. A null backend clock gives each device its
  // own virtual clock.
  if (!device) device = std::make_shared<ScriptedDevice>(name, clock_);
  return device;
}

std::shared_ptr<ScriptedDevice> ScriptedSerialBackend::Device(const std::string& name) const {
  std::lock_guard lock(mu_);
  const auto it = devices_.find(name);
  return it == devices_.end() ? nullptr : it->second;
}

PortError ScriptedSerialBackend::Open(const std::string& name, std::unique_ptr<ISerialPort>& port) {
  port.reset();
  // The backend lock is released before OnOpen takes the device's lock, so the two locks are never
  // held together.
  std::shared_ptr<ScriptedDevice> device = Device(name);
  if (!device) return MakePortError(PortErrorKind::kNotFound, 0, "open " + name + ": no such port");
  int session = 0;
  std::string instance;
  if (PortError error = device->OnOpen(session, instance); !error.ok()) return error;
  // The port shares ownership of the device, so it outlives the map entry.
  port = std::make_unique<ScriptedPort>(std::move(device), name, session, std::move(instance));
  return {};
}

}  // namespace zv
