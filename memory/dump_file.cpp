// The memory dump file: created with its header when a download starts, one row per logged
// record (written a page at a time), closed when the download ends.
#include <mutex>
#include <string>

#include "dialog/orvik_dlg.h"
#include "memory/page.h"

namespace {
constexpr std::size_t kRowBytesHint = 48;  // a usual row, "03_12_2015 14:07:5,50 \t12,34 ..."
}  // namespace

bool COrvikDlg::CreateDumpFile() {
  auto file = ChooseRowFile(m_strDumpPath);
  if (!file) return false;
  std::string why;
  {
    std::lock_guard lock(m_dumpMutex);
    m_hDumpFile = std::move(file);
    m_strDumpLine = zv::mem::DumpHeader(m_strDeviceName.str());
    m_nDumpLineLen = m_strDumpLine.GetLength();
    if (m_hDumpFile->Write(m_strDumpLine.str(), why)) return true;
    m_hDumpFile.reset();
  }
  ShowFileError(row_file_texts::kCannotWrite, why);
  return false;
}

void COrvikDlg::CloseDumpFile() {
  std::lock_guard lock(m_dumpMutex);
  m_hDumpFile.reset();
}

bool COrvikDlg::WritePageRows(const uint8_t* page, const zv::proto::ScaleFactors& factors, uint32_t nominalVoltage,
                              bool unsignedVoltage, std::string& lastStamp, int& rows, std::string& why) {
  // The page's rows are made first and handed to the system in one write: one call per page
  // instead of one per row, and a crash cuts the file at most inside this page.
  std::string text;
  text.reserve(zv::proto::kRecordsPerPage * kRowBytesHint);
  rows = 0;
  std::lock_guard lock(m_dumpMutex);
  std::size_t lastRowAt = std::string::npos;
  zv::mem::RecordValues last;
  for (std::size_t slot = 0; slot < zv::proto::kRecordsPerPage; ++slot) {
    zv::mem::RecordValues v;
    if (!zv::mem::DecodeRecord(page + slot * zv::proto::kRecordBytes, factors, nominalVoltage, unsignedVoltage, v)) {
      continue;
    }
    lastRowAt = text.size();
    last = v;
    zv::mem::AppendDumpRow(text, v);
    ++rows;
  }
  if (lastRowAt != std::string::npos) {
    // Only the page's last row is shown, so only its stamp is made.
    lastStamp = zv::mem::TimeStamp(last);
    m_strDumpLine = CString(text.substr(lastRowAt));
    m_nDumpLineLen = m_strDumpLine.GetLength();
  }
  return text.empty() || !m_hDumpFile || m_hDumpFile->Write(text, why);
}
