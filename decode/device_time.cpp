/*
 * Turns a logger clock reading into the window's date and time text.
 */
#include "decode/device_time.h"

#include "rows/stamp.h"

std::string DeviceTimeText(int day, int month, int year, int hour, int minute, float seconds) {
  std::string text;
  zrows::AppendStamp(text, day, month, year, hour, minute, seconds, '.');
  return text;
}
