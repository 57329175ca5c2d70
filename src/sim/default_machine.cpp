/*
 * Builds the machine the simulation starts from: one graphics adapter, two monitors, a driver, the
 * shell's windows and a wired network adapter. Each monitor function fills in its identifiers and
 * modes and has make_edid encode a matching 128-byte EDID from plain facts. default_machine then
 * derives the shell's window rectangles from the monitors, so these must be in place first.
 * Identifiers, timings and modes repeat the same facts in several forms and have to be changed
 * together.
 */
#include <algorithm>
#include <array>
#include <numeric>

#include "sim/machine.h"

namespace vorn::sim {
namespace {

// A detailed timing of an EDID (the fields the machine's EDIDs vary).
struct Timing {
  // In units of 10 kHz, so 24150 is 241.5 MHz. The EDID stores 16 bits, which limits it to 655.35
  // MHz.
  std::uint32_t pixel_clock_10khz;
  // Active and blank sizes are stored in 12 bits, so 4095 is the largest that survives; horizontal
  // sync values have 10 bits and vertical ones 6.
  std::uint32_t h_active, h_blank, h_sync_offset, h_sync_width;
  std::uint32_t v_active, v_blank, v_sync_offset, v_sync_width;
  std::uint32_t width_mm, height_mm;
};

struct EdidFacts {
  // Must be capital letters: each is packed into 5 bits as its distance from '@'.
  const char* maker;  // three-letter PnP id
  std::uint16_t product;
  std::uint32_t serial;
  std::uint8_t week, year_since_1990;
  Timing timing;
  const char* monitor_name;  // up to 13 characters
  const char* serial_text;   // up to 13 characters
  std::uint8_t min_v_hz, max_v_hz, min_h_khz, max_h_khz, max_clock_10mhz;
};

using Edid = std::array<std::uint8_t, 128>;

std::uint8_t low(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
// Bits 8 to 11, the part of a 12-bit value that does not fit its low byte.
std::uint8_t high_nibble(std::uint32_t v) { return static_cast<std::uint8_t>((v >> 8) & 0x0F); }

// Writes the 18-byte descriptor at offset d. Bytes 15 and 16, the borders, are not touched and
// keep the zeros of the fresh array.
void put_timing(Edid& e, std::size_t d, const Timing& t) {
  e[d + 0] = low(t.pixel_clock_10khz);
  e[d + 1] = low(t.pixel_clock_10khz >> 8);
  e[d + 2] = low(t.h_active);
  e[d + 3] = low(t.h_blank);
  // The two upper nibbles share a byte: 2560 is 0xA00 and 160 is 0x0A0, so this byte is 0xA0 and
  // the low bytes are 0x00 and 0xA0.
  e[d + 4] = static_cast<std::uint8_t>(high_nibble(t.h_active) << 4 | high_nibble(t.h_blank));
  e[d + 5] = low(t.v_active);
  e[d + 6] = low(t.v_blank);
  e[d + 7] = static_cast<std::uint8_t>(high_nibble(t.v_active) << 4 | high_nibble(t.v_blank));
  e[d + 8] = low(t.h_sync_offset);
  e[d + 9] = low(t.h_sync_width);
  e[d + 10] = static_cast<std::uint8_t>((t.v_sync_offset & 0x0F) << 4 | (t.v_sync_width & 0x0F));
  // Collects the top two bits of the four sync values, whose lower bits were stored above. Sync
  // values as small as 48, 32, 3 and 5 make it 0.
  e[d + 11] =
      static_cast<std::uint8_t>((t.h_sync_offset >> 8 & 3) << 6 | (t.h_sync_width >> 8 & 3) << 4 |
                                (t.v_sync_offset >> 4 & 3) << 2 | (t.v_sync_width >> 4 & 3));
  e[d + 12] = low(t.width_mm);
  e[d + 13] = low(t.height_mm);
  e[d + 14] = static_cast<std::uint8_t>(high_nibble(t.width_mm) << 4 | high_nibble(t.height_mm));
  e[d + 17] = 0x1A;  // digital separate sync, positive polarities
}

// Fills a text descriptor at offset d. Its first three bytes must stay zero, since a zero pixel
// clock tells a reader that this is not a timing.
void put_text(Edid& e, std::size_t d, std::uint8_t tag, const char* text) {
  e[d + 3] = tag;
  std::size_t i = 0;
  for (; text[i] != '\0' && i < 13; ++i) e[d + 5 + i] = static_cast<std::uint8_t>(text[i]);
  // A shorter text ends with a line feed and is padded with spaces; one of 13 characters fills the
  // field and gets no terminator. "Arden Q27" has 9, so the line feed is at index 9 and spaces
  // follow at 10 to 12.
  if (i < 13) e[d + 5 + i++] = 0x0A;
  for (; i < 13; ++i) e[d + 5 + i] = 0x20;
}

std::vector<std::uint8_t> make_edid(const EdidFacts& f) {
  Edid e{};
  constexpr std::uint8_t kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(kHeader), std::end(kHeader), e.begin());
  // A is 1 and Z is 26, so "ADN" gives 1, 4, 14 and packs to 0x048E. This id is stored high byte
  // first, while product and serial below go low byte first.
  const auto maker = static_cast<std::uint16_t>((f.maker[0] - '@') << 10 | (f.maker[1] - '@') << 5 |
                                                (f.maker[2] - '@'));
  e[8] = low(maker >> 8);
  e[9] = low(maker);
  e[10] = low(f.product);
  e[11] = low(f.product >> 8u);
  for (int i = 0; i < 4; ++i) e[12 + i] = low(f.serial >> (8 * i));
  e[16] = f.week;
  e[17] = f.year_since_1990;
  e[18] = 1;
  e[19] = 4;
  e[20] = 0xB5;  // digital, 10 bits per colour, DisplayPort
  // Whole centimetres, rounded: 597 mm becomes 60 and 336 mm becomes 34.
  e[21] = static_cast<std::uint8_t>((f.timing.width_mm + 5) / 10);
  e[22] = static_cast<std::uint8_t>((f.timing.height_mm + 5) / 10);
  e[23] = 120;   // gamma 2.2
  e[24] = 0x2A;  // RGB 4:4:4 + YCrCb 4:4:4; preferred timing is native
  constexpr std::uint8_t kChromaticity[] = {0xEE, 0x91, 0xA3, 0x54, 0x4C,
                                            0x99, 0x26, 0x0F, 0x50, 0x54};
  std::copy(std::begin(kChromaticity), std::end(kChromaticity), e.begin() + 25);
  for (std::size_t i = 38; i < 54; ++i) e[i] = 0x01;  // no standard timings
  put_timing(e, 54, f.timing);
  put_text(e, 72, 0xFC, f.monitor_name);
  e[90 + 3] = 0xFD;  // range limits
  e[90 + 5] = f.min_v_hz;
  e[90 + 6] = f.max_v_hz;
  e[90 + 7] = f.min_h_khz;
  e[90 + 8] = f.max_h_khz;
  e[90 + 9] = f.max_clock_10mhz;
  e[90 + 11] = 0x0A;
  for (std::size_t i = 12; i < 18; ++i) e[90 + i] = 0x20;
  put_text(e, 108, 0xFF, f.serial_text);
  // Must come after all other bytes are written. The last byte is left out of the sum and chosen
  // so that all 128 add up to a multiple of 256; the outer remainder turns 256 into 0.
  const unsigned sum = std::accumulate(e.begin(), e.end() - 1, 0u);
  e[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return {e.begin(), e.end()};
}

constexpr char kMonitorInterface[] = "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

Monitor desk_monitor() {
  Monitor m;
  m.name = "desk";
  m.source_id = 0;
  m.target_id = 4352;
  m.connector_instance = 1;
  m.gdi_device_name = "\\\\.\\DISPLAY1";
  m.friendly_name = "Arden Q27";
  m.instance_id = "DISPLAY\\ADN2701\\5&2f0a3c71&0&UID4352";
  // The same path as instance_id with '#' for each inner backslash, followed by the interface
  // class. The maker, product and target id in it match the EDID and target_id.
  m.device_path = std::string("\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352") + kMonitorInterface;
  // 2560x1440 at 241.5 MHz over 2720x1481: 59.951 Hz.
  m.edid = make_edid({"ADN",
                      0x2701,
                      0x0001A2F3,
                      14,
                      33,
                      {24150, 2560, 160, 48, 32, 1440, 41, 3, 5, 597, 336},
                      "Arden Q27",
                      "QA27B0421",
                      48,
                      75,
                      30,
                      160,
                      30});
  // The last two numbers are pixel clock in Hz and total pixels per frame, whose quotient is the
  // refresh rate: 148500000 / 2475000 is 60 Hz.
  m.modes = {{2560, 1440, 241500000, 4028320},
             {1920, 1080, 148500000, 2475000},
             {1280, 720, 74250000, 1237500}};
  // The current mode is a copy of the first entry, so the order of the list matters.
  m.current = m.modes[0];
  return m;
}

Monitor laptop_panel() {
  Monitor m;
  m.name = "laptop";
  m.source_id = 1;
  m.target_id = 8388688;
  m.connector_instance = 0;
  m.gdi_device_name = "\\\\.\\DISPLAY2";
  // Built-in panels usually report no friendly name.
  m.instance_id = "DISPLAY\\LPX1403\\4&1b9e6d2a&0&UID8388688";
  m.device_path = std::string("\\\\?\\DISPLAY#LPX1403#4&1b9e6d2a&0&UID8388688") + kMonitorInterface;
  // 2880x1800 at 655.2 MHz over 3000x1820: 120 Hz.
  m.edid = make_edid({"LPX",
                      0x1403,
                      0,
                      30,
                      32,
                      {65520, 2880, 120, 48, 32, 1800, 20, 3, 6, 302, 189},
                      "LP140WQ1",
                      "0",
                      48,
                      120,
                      110,
                      220,
                      66});
  // The second mode halves the pixel clock over the same total, which gives 60 Hz at full
  // resolution.
  m.modes = {{2880, 1800, 655200000, 5460000},
             {2880, 1800, 327600000, 5460000},
             {1920, 1200, 154000000, 2568800}};
  m.current = m.modes[0];
  // Equals the width of the desk monitor's current mode, so the two displays sit side by side; a
  // change there needs one here.
  m.x = 2560;
  // Twice the Windows base of 96, a scale of 200 percent.
  m.dpi = 192;
  return m;
}

}  // namespace

Machine default_machine() {
  Machine machine;
  machine.adapters.push_back({{0x0000D3A4, 0},
                              "\\\\?\\PCI#VEN_1D17&DEV_3A41&SUBSYS_00000000&REV_01#3&11583659&0&10#"
                              "{5b45201d-f2f2-4f3b-85bb-30ff1f953599}"});
  machine.monitors = {desk_monitor(), laptop_panel()};
  machine.drivers = {"VornIndirectDisplay"};
  // The shell: a taskbar along the bottom of each display, then the desktop's own windows.
  constexpr std::int32_t kTaskbarHeight = 48;
  Application explorer{"C:\\Windows\\explorer.exe", {}};
  Rect primary_display;
  // The union starts from a real display, because an empty rectangle at the origin would wrongly
  // pull the origin into a desktop that lies elsewhere.
  Rect desktop = desktop_rect(machine.monitors.front());
  for (const Monitor& monitor : machine.monitors) {
    const Rect display = desktop_rect(monitor);
    // The display at the origin is the primary one. Without such a display, primary_display would
    // stay a default rectangle.
    const bool primary = display.left == 0 && display.top == 0;
    if (primary) primary_display = display;
    desktop = {std::min(desktop.left, display.left), std::min(desktop.top, display.top),
               std::max(desktop.right, display.right), std::max(desktop.bottom, display.bottom)};
    // The taskbar's class name depends on the display, and its top edge is measured up from the
    // bottom: 1440 gives 1392.
    explorer.windows.push_back(
        {primary ? "Shell_TrayWnd" : "Shell_SecondaryTrayWnd",
         "",
         {display.left, display.bottom - kTaskbarHeight, display.right, display.bottom},
         true});
  }
  // These are added after the loop because they need the primary display and the finished union.
  explorer.windows.push_back({"#32769", "", primary_display, false});
  explorer.windows.push_back({"WorkerW", "", desktop, false});
  explorer.windows.push_back({"Progman", "Program Manager", desktop, false});
  machine.applications = {explorer};
  // A wired adapter behind a home router: 192.168.1.20, gateway 192.168.1.1.
  NetworkAdapter wired;
  // Addresses are written with the first octet in the highest byte: C0 A8 01 01 is 192.168.1.1.
  wired.gateways = {0xC0A80101};
  wired.unicast_addresses = {{0xC0A80114}};
  machine.network_adapters = {wired};
  return machine;
}

}  // namespace vorn::sim
