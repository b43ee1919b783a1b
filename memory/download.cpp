// The memory download: the receive-data toggle, the download timer and the worker thread that
// reads the logger's memory page by page into the dump file.
//
// Threads: the window thread starts and stops the download and owns every bound member and
// control. While a worker runs (m_bWorkerActive 1) it owns the port and the exchange members
// (m_hPort, m_txFrame, m_rxFrame, the receive-loop counters, m_nMemAddress, m_nProgressCount);
// the window thread stays off them (PortBusyElsewhere) and touches them again only after
// joining the worker. The worker never touches a bound member: it hands texts, the progress
// and the end of the download to the window thread with PostToWindow.
#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

#include "dialog/orvik_dlg.h"
#include "link/poll_period.h"
#include "link/protocol.h"
#include "link/request_frames.h"
#include "memory/page.h"
#include "platform/thread_priority.h"

namespace {
constexpr Bilingual kReadingMemory{"Чтение Памяти ", "Reading Memory "};
constexpr COLORREF kDownloadBarColor = RGB(0, 255, 0);
constexpr UINT kDownloadTickMs = 1000;
// A worker's waits look at the switch-off this often.
constexpr uint32_t kSliceMs = 20;
// The line is quiet when nothing came for longer than a page takes on the wire and this.
constexpr uint32_t kQuietMarginMs = 20;
// A page asked for again that still finds leftovers ahead of it is asked once more within the
// worker this many times; after that it is missing, and the next worker starts afresh.
constexpr int kAskAgainInWorker = 3;
}  // namespace

void COrvikDlg::OnReceiveData() {
  UpdateData(TRUE);
  if (m_bReceiveData == 1) {
    // No port, or the erase wait holds it: the toggle springs back and nothing else happens.
    if (PortSelection() <= 0 || m_bEraseWaiting != 0) {
      m_bReceiveData = 0;
      UpdateData(FALSE);
      return;
    }
    KillTimer(kTimerLivePoll);
    StartDownload();
  } else {
    // Switching off works whatever the port list shows.
    const bool armed = Loop().TimerPeriod(kTimerDownload).has_value();
    KillTimer(kTimerLivePoll);
    StopDownload();
    if (armed) EndOperation(zv::Operation::kDownload, zv::Result::kCancelled);
  }
}

void COrvikDlg::StartDownload() {
  m_strFileError.clear();
  if (!CreateDumpFile()) {
    m_nPollPeriodMs = static_cast<int>(zv::kLivePollMs);
    SetTimer(kTimerLivePoll, zv::kLivePollMs);
    m_bReceiveData = 0;
    UpdateData(FALSE);
    EndOperation(zv::Operation::kDownload, m_strFileError.empty() ? zv::Result::kCancelled : zv::Result::kFileError,
                 m_strFileError);
    return;
  }
  ++m_nDownloadNumber;
  m_bPageAskedBefore = false;
  m_nPollPeriodMs = static_cast<int>(kDownloadTickMs);
  m_nMemAddress = 0;
  m_nProgressCount = 0;
  m_progress.SetBarColor(kDownloadBarColor);
  m_progress.SetRange32(0, static_cast<int>(zv::proto::MemoryPagesForVersion(m_nDeviceVersion)));
  UpdateData(FALSE);
  SetTimer(kTimerDownload, static_cast<UINT>(m_nPollPeriodMs));
}

void COrvikDlg::StopDownload() {
  StopWorker();
  ReplyCame();  // the page owed is asked for no more: the live poll owes only its own replies
  CloseDumpFile();
  KillTimer(kTimerDownload);
  m_nPollPeriodMs = static_cast<int>(zv::kLivePollMs);
  SetTimer(kTimerLivePoll, zv::kLivePollMs);
}

void COrvikDlg::StopWorker() {
  m_bReadPages = 0;
  if (m_pDownloadThread && m_pDownloadThread->joinable()) m_pDownloadThread->join();
  m_pDownloadThread.reset();
}

void COrvikDlg::DownloadTick() {
  if (m_bWorkerActive == 1) return;
  // A worker's port was lost and the list went back to "no": wait for the person to pick
  // the port again (or switch the download off) instead of failing every second.
  if (PortSelection() <= 0) return;
  StopWorker();  // joins the worker that ended after a missing page
  if (PortHungUp()) {
    // Its port hung up: the logger that answers there now may be another one, so this is a
    // loss like a failed open, and the watch reads who it is before any page is asked for.
    const zv::PortError error = m_lastWaitError;
    m_lastWaitError = {};
    ReportOpenFailure(error);
    return;
  }
  // The last page is read and the news that ends the download is on its way.
  if (m_nMemAddress > zv::mem::LastPageAddress(m_nDeviceVersion)) return;
  if (m_strLoggerInstance.empty() && !DownloadLoggerConfirmed()) return;
  DownloadJob job;
  job.download = m_nDownloadNumber;
  job.portName = m_strPortName.str();
  if (m_strPortName == m_strLoggerPort) job.loggerInstance = m_strLoggerInstance;
  job.deviceVersion = m_nDeviceVersion;
  job.factors = zv::proto::ScaleFactorsFor(m_nDeviceVersion, m_nDevShuntA, m_nDevShuntMv);
  job.nominalVoltage = m_nNominalVoltage;
  job.language = m_nLanguage;
  job.askedBefore = m_bPageAskedBefore;
  m_bPageAskedBefore = true;
  m_lastWaitError = {};
  OweReply();
  m_bWorkerActive = 1;
  m_bReadPages = 1;
  m_pDownloadThread = std::make_unique<std::thread>(&COrvikDlg::MemoryReadThread, this, job);
}

void COrvikDlg::MemoryReadThread(DownloadJob job) {
  zv::RaiseCurrentThreadPriority();
  zv::PortError error;
  if (!OpenPortHandle(job.portName, error)) {
    // Ends as a missing page does; the window tells why.
    PostDownloadNews(job.download, [this, error] {
      ShowDownloadStatus(exchange_texts::kNoData);
      ReportOpenFailure(error);  // its status line, that the logger is gone, is the last word
    });
  } else if (!job.loggerInstance.empty() && !m_strPortInstance.empty() && m_strPortInstance != job.loggerInstance) {
    // Plugged back since the logger was read: another one's pages must not reach its file, so
    // the window reads who answers first, and the next tick goes on if it is the same.
    ClosePort();
    PostDownloadNews(job.download, [this] {
      StopWorker();
      IdentifyReplugged();
    });
  } else {
    ReadPages(job);
    ClosePort();
  }
  m_bWorkerActive = 0;
}

void COrvikDlg::PostDownloadNews(int download, std::function<void()> news) {
  PostToWindow([this, download, news = std::move(news)] {
    if (download == m_nDownloadNumber && m_bReceiveData == 1) news();
  });
}

void COrvikDlg::ReadPages(const DownloadJob& job) {
  // Pipelined: as soon as a page is whole the next one is asked for, and the finished page's
  // rows are written while the next arrives, so the line never idles for the disk. The
  // rows of a page go out in one write: a crash loses at most the page being written, which
  // the next download asks for again.
  //
  // A page asked for before may still have its reply on the way: a tail held back for longer
  // than the idle limit. What waits is dropped as the page is asked for again, and the answer
  // is taken only once the line has gone quiet behind it. A logger answers in order, so
  // leftovers can only come ahead of the answer: then more than a page comes before the line
  // is quiet, and the page is drained and asked for again.
  const int lastAddress = zv::mem::LastPageAddress(job.deviceVersion);
  bool checkBehind = job.askedBefore;
  if (m_bReadPages != 0) SendPageRequest(m_nMemAddress);
  bool linePaced = false;  // learnt from the pages as they come
  int askedAgain = 0;
  while (m_bReadPages != 0) {
    if (!WaitPage(linePaced)) return EndWorkerEarly(job);
    if (checkBehind) {
      const int behind = DrainUntilQuiet();
      if (behind < 0) return EndWorkerEarly(job);
      if (behind > 0) {
        if (++askedAgain > kAskAgainInWorker) return PostPageMissing(job);
        SendPageRequest(m_nMemAddress);
        continue;
      }
      checkBehind = false;
    }
    const uint32_t cameAt = Clock().TickCount();
    const int next = m_nMemAddress + zv::proto::kPageAddressStep;
    const bool last = next > lastAddress;
    // No request past the end of the memory, and none once switched off.
    if (!last && m_bReadPages != 0) SendPageRequest(next);
    PageProgress progress;
    progress.cameAt = cameAt;
    std::string why;
    if (!WriteMemoryPage(job, progress, why)) {
      PostDownloadNews(job.download, [this, why] { EndDownloadOnFileError(why); });
      break;
    }
    ++m_nProgressCount;
    progress.pages = m_nProgressCount;
    m_nMemAddress = next;
    PostDownloadNews(job.download, [this, progress, last] { ShowPageProgress(progress, last); });
    if (last) break;
  }
}

void COrvikDlg::EndWorkerEarly(const DownloadJob& job) {
  if (m_bReadPages == 0) return;  // switched off meanwhile
  if (!PortHungUp()) return PostPageMissing(job);
  // Gone, not missing: the next tick tells the loss, and a count of missing pages such as
  // zentrova-cli's --retries never sees it.
  PostDownloadNews(job.download, [this] { ShowDownloadStatus(exchange_texts::kNoData); });
}

void COrvikDlg::PostPageMissing(const DownloadJob& job) {
  PostDownloadNews(job.download, [this] {
    ShowDownloadStatus(exchange_texts::kNoData);
    if (m_bReceiveData == 1) m_events.Send([](zv::IWindowEvents& o) { o.OnPageMissing(); });
    LoseIfSilent();
  });
}

void COrvikDlg::SendPageRequest(int address) {
  // The finished page is whole in m_rxFrame; whatever came beyond it must not open the next.
  DiscardWaitingBytes();
  SetTxFrame(zv::proto::PageRequest(address));
  SendFrame(m_txFrame);
  // The request reaches the logger only once the system has handed it on (a pseudo-terminal's
  // or a USB adapter's work, often queued on this very processor): let that run before this
  // thread spends a while on the finished page's rows.
  std::this_thread::yield();
  m_txFrame.RemoveAll();
}

bool COrvikDlg::WriteMemoryPage(const DownloadJob& job, PageProgress& progress, std::string& why) {
  const bool ok = WritePageRows(m_rxFrame.GetData(), job.factors, job.nominalVoltage, false, progress.lastStamp,
                                progress.rows, why);
  progress.percent = zv::mem::ProgressPercent(m_nMemAddress, job.deviceVersion);
  progress.language = job.language;
  return ok;
}

void COrvikDlg::ShowPageProgress(const PageProgress& progress, bool last) {
  if (m_bReceiveData != 1) return;  // switched off before this page's news arrived
  // The next page was asked for as this one came whole: it is owed from then on.
  ReplyCame();
  if (!last) {
    m_bReplyOwed = 1;
    m_nReplyOwedSince = progress.cameAt;
  }
  if (!progress.lastStamp.empty()) m_strDateTime = progress.lastStamp;
  CString prefix;
  if (PickText(kReadingMemory, prefix)) m_strStatus = prefix + progress.percent + "%";
  m_progress.SetPos(progress.pages);
  const auto pagesInAll = static_cast<int>(zv::proto::MemoryPagesForVersion(m_nDeviceVersion));
  m_events.Send([&](zv::IWindowEvents& o) { o.OnPageWritten(progress.pages, pagesInAll, progress.rows); });
  if (last) {
    m_progress.SetBarColor(CLR_DEFAULT);
    m_progress.SetPos(0);
    m_bReceiveData = 0;
    UpdateData(FALSE);
    KillTimer(kTimerDownload);  // ends as done, not as switched off
    OnReceiveData();  // the switch-off: joins the worker, closes the file, live poll again
    EndOperation(zv::Operation::kDownload, zv::Result::kDone);
    return;
  }
  UpdateData(FALSE);
}

void COrvikDlg::DecodePage() {
  // Whatever reply comes is taken as a page, but none is read past its end.
  if (m_rxFrame.GetSize() < static_cast<int>(zv::proto::kPageBytes)) {
    SetStatus(exchange_texts::kIncompleteReply);
    return;
  }
  std::string stamp;
  int rows = 0;
  std::string why;
  // The window's own page mode reads the raw voltage unsigned.
  if (!WritePageRows(m_rxFrame.GetData(), {m_fScaleHigh, m_fScaleLow}, m_nNominalVoltage, true, stamp, rows, why)) {
    EndDownloadOnFileError(why);
    return;
  }
  if (!stamp.empty()) m_strDateTime = stamp;
  CString prefix;
  if (PickText(kReadingMemory, prefix)) {
    m_strStatus = prefix + zv::mem::ProgressPercent(m_nMemAddress, m_nDeviceVersion) + "%";
  }
}

void COrvikDlg::ShowDownloadStatus(const Bilingual& text) {
  SetStatus(text);
  UpdateData(FALSE);
}

void COrvikDlg::EndDownloadOnFileError(const std::string& why) {
  if (m_bReceiveData != 1) return;
  m_bReceiveData = 0;
  UpdateData(FALSE);
  StopDownload();
  ShowFileError(row_file_texts::kCannotWrite, why);
  EndOperation(zv::Operation::kDownload, zv::Result::kFileError, m_strFileError);
}

int COrvikDlg::DiscardWaitingBytes() {
  // A late tail of an earlier reply must not open the next page.
  uint8_t scrap[512];
  int dropped = 0;
  for (int n = QueryInQueue(); n > 0 && m_hPort; n = QueryInQueue()) {
    std::size_t got = 0;
    m_hPort->Read(scrap, std::min<std::size_t>(sizeof scrap, static_cast<std::size_t>(n)), got);
    if (got == 0) break;
    dropped += static_cast<int>(got);
  }
  return dropped;
}

int COrvikDlg::DrainUntilQuiet() {
  const uint32_t quietMs = LineMs(static_cast<int>(zv::proto::kPageBytes)) + kQuietMarginMs;
  int dropped = 0;
  uint32_t quiet = 0;
  while (quiet < quietMs) {
    if (m_bReadPages == 0 || !m_hPort) return -1;
    const uint32_t slice = std::min(kSliceMs, quietMs - quiet);
    uint32_t waiting = 0;
    const zv::PortError error = m_hPort->WaitForInput(0, slice, waiting);
    if (error.kind == zv::PortErrorKind::kHangUp) {
      m_lastWaitError = error;
      return -1;
    }
    if (!error.ok()) {
      Clock().Sleep(slice);  // a port that cannot be asked has nothing waiting
      waiting = 0;
    }
    if (waiting == 0) {
      quiet += slice;
      continue;
    }
    quiet = 0;
    dropped += DiscardWaitingBytes();
  }
  return dropped;
}

bool COrvikDlg::WaitPage(bool& linePaced) {
  // A page is complete only with all its bytes: an adapter may hold its tail back, and a busy
  // sender may pause, for longer than a poll. Bytes are read as the port brings them; the
  // wait ends at the page's size, or once nothing has come for the variant's idle limit
  // (its polls times its delay). It waits in short slices so that a switch-off is seen soon.
  //
  // A page at the line's pace takes 44 ms and comes in many small pieces: the wait learns the
  // pace over the first millisecond, sleeps through the time the rest needs but a margin, and
  // is then woken once, for the whole rest, instead of for every piece. Once a page has shown
  // the pace, the next ones cannot come faster: their wait starts with that sleep.
  constexpr uint32_t kPaceLearnMs = 1;
  constexpr uint32_t kTailMarginUs = 300;  // woken this long before the rest is due
  const WaitVariant& v = wait_variants::kPageRequest;
  const auto idleLimit = static_cast<uint32_t>(v.limit) * v.delayMs;
  const auto pageBytes = static_cast<int>(zv::proto::kPageBytes);
  m_nPrevInQueue = 0;
  m_rxFrame.RemoveAll();
  m_lastWaitError = {};
  if (!m_hPort) return false;
  // Idle time is the sum of the waits that brought nothing: a port's wait runs out only after
  // its whole time-out, on the port's own clock. A sleep counts as idle once the wait after
  // it finds that nothing came.
  uint32_t idle = 0;
  uint32_t sleptMs = 0;
  uint32_t firstTick = 0;  // when the page's first bytes were read
  if (linePaced && m_bReadPages != 0) {
    const uint64_t us = LineMicroseconds(pageBytes) - kTailMarginUs;
    sleptMs = static_cast<uint32_t>(us / 1000);
    Clock().SleepMicroseconds(static_cast<uint32_t>(us));
  }
  while (m_bReadPages != 0 && idle < idleLimit) {
    const int have = m_rxFrame.GetSize();
    const int rest = pageBytes - have;
    // Woken for any byte, or once the pace is known for the whole rest.
    const int wanted = linePaced ? rest : 1;
    const uint32_t slice = std::min(kSliceMs, idleLimit - idle);
    uint32_t waiting = 0;
    const zv::PortError error = m_hPort->WaitForInput(static_cast<std::size_t>(wanted - 1), slice, waiting);
    if (error.kind == zv::PortErrorKind::kHangUp) {
      m_lastWaitError = error;  // gone: no page can come
      return false;
    }
    if (!error.ok()) {
      Clock().Sleep(slice);  // a port that cannot be asked has nothing waiting
      waiting = 0;
    }
    m_nInQueue = std::min(static_cast<int>(waiting), rest);
    if (m_nInQueue == 0) {
      idle += slice + sleptMs;
      sleptMs = 0;
      continue;
    }
    idle = 0;
    sleptMs = 0;
    ReadWaitingBytes();
    if (m_rxFrame.GetSize() >= pageBytes) return true;
    const uint32_t now = Clock().TickCount();
    if (have == 0) firstTick = now;
    if (m_bReadPages == 0) break;
    // Bytes coming at about the line's pace cannot come faster; bytes that come faster than
    // that are simply read as they come.
    const uint32_t sinceFirst = now - firstTick;
    linePaced = linePaced || (have > 0 && sinceFirst >= 1 && sinceFirst * 2 >= LineMs(m_rxFrame.GetSize()));
    if (!linePaced && have == 0 && m_rxFrame.GetSize() < LineBytes(kPaceLearnMs)) {
      // First bytes no faster than the line: what a millisecond brings tells the pace, and
      // costs nothing where the rest needs forty.
      sleptMs = kPaceLearnMs;
      Clock().Sleep(sleptMs);
      continue;
    }
    const uint64_t restUs = LineMicroseconds(pageBytes - m_rxFrame.GetSize());
    if (linePaced && restUs > kTailMarginUs) {
      const auto us = static_cast<uint32_t>(std::min<uint64_t>(restUs - kTailMarginUs, uint64_t{idleLimit} * 1000));
      sleptMs = us / 1000;
      Clock().SleepMicroseconds(us);
    }
  }
  return false;
}

uint32_t COrvikDlg::LineMs(int bytes) const {
  // 10 bits a byte: start, 8 data bits, stop.
  const uint32_t baud = m_dcb.baudRate > 0 ? m_dcb.baudRate : 1;
  return static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 10 * 1000 / baud);
}

uint64_t COrvikDlg::LineMicroseconds(int bytes) const {
  const uint32_t baud = m_dcb.baudRate > 0 ? m_dcb.baudRate : 1;
  return static_cast<uint64_t>(bytes) * 10 * 1000 * 1000 / baud;
}

int COrvikDlg::LineBytes(uint32_t ms) const {
  return static_cast<int>(static_cast<uint64_t>(m_dcb.baudRate) * ms / (10 * 1000));
}
