// Ethernet settings file, Ethernet page 1 programming and the Ethernet page 0 display.
#include "primitiv/programEth.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pal/linux/linuxpal_chars.h"
#include "pal/linux/linuxpal_memory.h"
#include "pal/linux/linuxpal_output.h"
#include "pal/linux/linuxpal_result.h"
#include "pal/linux/linuxpal_wrap.h"
#include "primitiv/runcontext.h"
#include "primitiv/parsvpd.h"
#include "util/strops.h"

// Turns a text of name and value pairs into edits of Ethernet page 1, and prints Ethernet page 0
// as readable lines. Programming reads the current page, applies the settings to a working copy,
// stores the result and then resets the adapter; a text that fails to parse leads to neither a
// write nor a reset. The parsers take no text argument: they work on the one token in ethString,
// so a successful GetETHString has to come before each of them. Addresses are stored low byte
// first, and the display helpers undo the same order that the parsers apply.
const CHAR EP_HOST_NAME[] = "EP_HOST_NAME";
const CHAR EP_FLAGS[] = "EP_FLAGS";
const CHAR EP_MEDIASTATE[] = "EP_MEDIASTATE_FLAGS";
const CHAR EP_MAC_ADDR[] = "EP_MAC_ADDRESS";
const CHAR EP_IPV6[] = "EP_IPV6";
const CHAR EP_IP_ADDR[] = "EP_STATIC_IP_ADDRESS";
const CHAR EP_SUBNET_MASK[] = "EP_STATIC_SUBNET_MASK";
const CHAR EP_GATEWAY_ADDR[] = "EP_STATIC_GATEWAY_ADDRESS";
const CHAR EP_DNS1[] = "EP_STATIC_DNS1_ADDRESS";
const CHAR EP_DNS2[] = "EP_STATIC_DNS2_ADDRESS";

// Holds one token at a time. Reading a value overwrites the name before it, so later messages take
// the name from the constants.
CHAR ethString[MAX_ETH_STR_LEN];

// GetETHString copies MAX_ETH_STR_LEN bytes out of vpdString, so unequal sizes would either
// overrun a buffer or cut off the terminating zero.
static_assert(MAX_ETH_STR_LEN == MAX_VPD_STR_LEN, "a token fits ethString");

namespace {

using Eth1 = TESK2_CONFIG_PAGE_ETHERNET_1;
using Eth0 = TESK2_CONFIG_PAGE_ETHERNET_0;

// The address names and the field of Ethernet page 1 each one sets.
struct ADDRESS_NAME {
  const CHAR* name;
  size_t offset;
};
// ApplyEthSettings searches this table for a name that matches none of its own branches, so
// another address setting needs only a new row here.
constexpr ADDRESS_NAME kAddressNames[] = {
    {EP_IP_ADDR, offsetof(Eth1, StaticIpAddress)},
    {EP_SUBNET_MASK, offsetof(Eth1, StaticSubnetMask)},
    {EP_GATEWAY_ADDR, offsetof(Eth1, StaticGatewayIpAddress)},
    {EP_DNS1, offsetof(Eth1, StaticDNS1IpAddress)},
    {EP_DNS2, offsetof(Eth1, StaticDNS2IpAddress)},
};

bool IsName(const CHAR* name) {
  return std::strcmp(ethString, name) == 0;
}

// Splits text at sep into exactly count parts of 1 to maxDigits digits of the base (10 or 16),
// each at most limit. FALSE for anything else.
bool SplitNumbers(const CHAR* text, CHAR sep, U32 count, U32 maxDigits, U32 base, U32 limit,
                  U32* parts) {
  U32 part = 0;
  U32 digits = 0;
  U32 value = 0;
  for (const CHAR* p = text;; ++p) {
    if (*p == sep || *p == '\0') {
      // An empty part, as in "1..2", has no digits. The count test comes before the store, so a
      // fifth part of an IPv4 address is refused instead of being written past the array.
      if (digits == 0 || part >= count) return false;
      parts[part++] = value;
      digits = 0;
      value = 0;
      // The terminating zero closes the last part just as a separator does, so the loop ends only
      // after that part has been stored.
      if (*p == '\0') break;
      continue;
    }
    const U8 digit = pal_axtoi(*p);
    // A hexadecimal letter converts to 10 or more and is therefore refused in base 10. Leading
    // zeros count towards maxDigits.
    if (digit >= base || ++digits > maxDigits) return false;
    value = value * base + digit;
    if (value > limit) return false;
  }
  // Too few parts, such as "10.0.0", are noticed only here, after the text has ended.
  return part == count;
}

// A hexadecimal value with an optional 0x prefix, at most limit.
bool ReadHexValue(const CHAR* name, U32 limit, U32* value) {
  const CHAR* digits = ethString;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits += 2;
  }
  // Wider than the limit on purpose: a number still within 32 bits can be shifted by four more
  // without losing bits, so the comparison sees the true value.
  uint64_t number = 0;
  // A bare "0x" leaves no digits and is reported as not hexadecimal instead of being read as zero.
  bool valid = *digits != '\0';
  for (const CHAR* p = digits; valid && *p != '\0'; ++p) {
    const U8 digit = pal_axtoi(*p);
    valid = digit <= 15;
    number = (number << 4) | digit;
    if (number > limit) {
      PrintMessage(OUTPUT_SILENT, "\t\tERROR: %s value %s is larger than 0x%X.\n", name, ethString,
                   limit);
      return false;
    }
  }
  if (!valid) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: %s value %s is not a hexadecimal number.\n", name,
                 ethString);
    return false;
  }
  *value = static_cast<U32>(number);
  return true;
}

// The host name: the token's characters, cut at 32, then zero bytes.
void CopyETHString(U8* field) {
  const size_t length = std::strlen(ethString);
  const size_t count =
      length < TESK2_ETHERNET_HOST_NAME_LENGTH ? length : TESK2_ETHERNET_HOST_NAME_LENGTH;
  std::memset(field, 0, TESK2_ETHERNET_HOST_NAME_LENGTH);
  std::memcpy(field, ethString, count);
}

// Reads the value after a name; a text that ends instead is reported.
bool GetValue(const CHAR* name) {
  if (GetETHString()) return true;
  // A refused token has already been reported by the tokenizer; a second message would wrongly
  // blame the end of the file.
  if (!VPDTextRefused()) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: The file ends without a value for %s.\n", name);
  }
  return false;
}

// Reads the current copy of an Ethernet page (header, then a block of the reported length).
BOOLEAN ReadEthernetPage(U32 handle, U8 number, U8** page, U32* length, U16* iocStatus,
                         U32* iocLogInfo) {
  *page = nullptr;
  *length = 0;
  U8 version = 0;
  U16 reported = 0;
  // The reported length is in bytes and must cover the whole page structure, because callers index
  // the block by structure offsets and copy TESK2_ETHERNET_PAGE_SIZE bytes from it.
  if (!ConfigReadHeader(handle, TESK2_CONFIG_PAGETYPE_EXTENDED, number, &version,
                        TESK2_CONFIG_EXTPAGETYPE_ETHERNET, 0, &reported, iocStatus, iocLogInfo) ||
      reported < TESK2_ETHERNET_PAGE_SIZE) {
    return FALSE;
  }
  // The block frees itself on every failing return below; release() hands it to the caller only
  // once the page has passed its checks.
  MemBlock block(static_cast<U8*>(MemAlloc(reported)));
  if (block == nullptr) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Unable to allocate memory to page structure.\n");
    return FALSE;
  }
  // The length inside the page itself counts units of four bytes, hence the factor, and has to
  // cover the structure as well as the length from the header request.
  if (!ConfigReadPage(handle, TESK2_CONFIG_PAGETYPE_EXTENDED, number, version,
                      TESK2_CONFIG_EXTPAGETYPE_ETHERNET, reported,
                      TESK2_CONFIG_ACTION_PAGE_READ_CURRENT, block.get(), 0, iocStatus,
                      iocLogInfo) ||
      4u * tesk2::GetLe16(
               &block.get()[offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, ExtPageLength)]) <
          TESK2_ETHERNET_PAGE_SIZE) {
    return FALSE;
  }
  *page = block.release();
  *length = reported;
  return TRUE;
}

// The eight 16-bit groups of an IPv6 address field, first group first.
struct IPV6_GROUPS {
  U32 g[8];
};
// Reverses the storage order of ParseIpAddress: the word at offset 12 holds groups 0 and 1, the
// word at offset 0 groups 6 and 7. A word 0x20010DB8 at offset 12 yields the groups 0x2001 and
// 0x0DB8.
IPV6_GROUPS Ipv6Groups(const U8* field) {
  IPV6_GROUPS out{};
  for (U32 i = 0; i < 4; ++i) {
    const U32 word = tesk2::GetLe32(field + 4 * (3 - i));
    out.g[2 * i] = word >> 16;
    out.g[2 * i + 1] = word & 0xFFFF;
  }
  return out;
}

// The four parts of an IPv4 address field, most significant first.
struct IPV4_PARTS {
  U32 p[4];
};
// The bytes 0A 01 A8 C0 read as 0xC0A8010A, which gives 192, 168, 1 and 10. Only the first four
// bytes of the field are used.
IPV4_PARTS Ipv4Parts(const U8* field) {
  const U32 v = tesk2::GetLe32(field);
  return {{(v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF}};
}

// The host name, the interface count and whether the interface is enabled.
void ShowEthInterface(const U8* page, U32 status) {
  // One byte longer than the field, since a full-length name is stored without a terminating zero
  // and %s needs one.
  CHAR hostName[TESK2_ETHERNET_HOST_NAME_LENGTH + 1];
  std::memcpy(hostName, &page[offsetof(Eth0, HostName)], TESK2_ETHERNET_HOST_NAME_LENGTH);
  hostName[TESK2_ETHERNET_HOST_NAME_LENGTH] = '\0';
  PrintMessage(OUTPUT_SILENT, "\tHostName                           : %s\n", hostName);
  PrintMessage(OUTPUT_SILENT, "\tNumber of Ethernet interfaces      : 0x%x\n",
               page[offsetof(Eth0, NumInterfaces)]);
  PrintMessage(OUTPUT_SILENT, "\tEthernet Status                    : ");
  if ((status & TESK2_ETHPG0_STATUS_ETH_IF_ENABLED) == 0) {
    PrintMessage(OUTPUT_SILENT, "Disabled\n");
  } else {
    PrintMessage(OUTPUT_SILENT, "Enabled\n");
  }
}

// The duplex mode and the link speed of the media state byte.
void ShowEthMediaState(U8 media) {
  PrintMessage(OUTPUT_SILENT, "\tMedia State                        : ");
  if (media & TESK2_ETHPG0_MEDIASTATE_FULL_DUPLEX) {
    PrintMessage(OUTPUT_SILENT, "Full Duplex, ");
  } else {
    PrintMessage(OUTPUT_SILENT, "Half Duplex, ");
  }
  // Only the speed bits take part in the choice, so the duplex bit cannot disturb it; zero and
  // every speed code not listed print as not connected.
  switch (media & TESK2_ETHPG0_MEDIASTATE_SPEED_MASK) {
    case 1:
      PrintMessage(OUTPUT_SILENT, "Connected at 10 Mb/s\n");
      break;
    case 2:
      PrintMessage(OUTPUT_SILENT, "Connected at 100 Mb/s\n");
      break;
    case 3:
      PrintMessage(OUTPUT_SILENT, "Connected at 1 Gb/s\n");
      break;
    default:
      PrintMessage(OUTPUT_SILENT, "Not Connected\n");
      break;
  }
}

// The MAC address field holds the last octet first.
void ShowEthMacAddress(const U8* mac) {
  PrintMessage(OUTPUT_SILENT,
               "\tMAC Address                        : %02x:%02x:%02x:%02x:%02x:%02x\n", mac[5],
               mac[4], mac[3], mac[2], mac[1], mac[0]);
}

// The forms an Ethernet page 0 address field is shown in.
enum class ADDRESS_FORM { IPV4, IPV6 };

// The value of an address line, the rest of the line after its label: four decimal parts, or
// eight hexadecimal groups padded with zeros (with spaces for the DHCP address).
void PrintAddress(const U8* field, ADDRESS_FORM form, BOOLEAN dhcp) {
  if (form == ADDRESS_FORM::IPV4) {
    const IPV4_PARTS a = Ipv4Parts(field);
    PrintMessage(OUTPUT_SILENT, "%d.%d.%d.%d\n", a.p[0], a.p[1], a.p[2], a.p[3]);
    return;
  }
  const IPV6_GROUPS a = Ipv6Groups(field);
  for (U32 i = 0; i < 8; ++i) {
    const CHAR* end = i < 7 ? ":" : "\n";
    if (dhcp) {
      PrintMessage(OUTPUT_SILENT, "%4x%s", a.g[i], end);
    } else {
      PrintMessage(OUTPUT_SILENT, "%04x%s", a.g[i], end);
    }
  }
}

// The address lines of Ethernet page 0: the label, the field shown after it, and whether it is
// the DHCP address.
struct ADDRESS_LINE {
  const CHAR* label;
  size_t offset;
  BOOLEAN dhcp;
};
constexpr ADDRESS_LINE kAddressLines[] = {
    {"\tIP Address                         : ", offsetof(Eth0, IpAddress), FALSE},
    {"\tSubnet Mask                        : ", offsetof(Eth0, SubnetMask), FALSE},
    {"\tGateway IP Address                 : ", offsetof(Eth0, GatewayIpAddress), FALSE},
    {"\tDNS1 Address                       : ", offsetof(Eth0, DNS1IpAddress), FALSE},
    {"\tDNS2 Address                       : ", offsetof(Eth0, DNS2IpAddress), FALSE},
    {"\tDHCP Address                       : ", offsetof(Eth0, DhcpIpAddress), TRUE},
};

// The six address lines, each value printed in the interface's address form.
void ShowEthAddresses(const U8* page, ADDRESS_FORM form) {
  for (const ADDRESS_LINE& line : kAddressLines) {
    PrintMessage(OUTPUT_SILENT, "%s", line.label);
    PrintAddress(&page[line.offset], form, line.dhcp);
  }
}

}  // namespace

// Clears ethString on failure, so a stale token cannot be taken for a new one. FALSE means either
// the end of the text or a refused token; VPDTextRefused tells them apart.
BOOLEAN GetETHString() {
  if (!GetVPDString()) {
    ethString[0] = '\0';
    return FALSE;
  }
  std::memcpy(ethString, vpdString, MAX_ETH_STR_LEN);
  return TRUE;
}

// Parses the token in ethString. All six octets are checked before the first is stored, so a bad
// address leaves the field as it was.
BOOLEAN ParseMacAddress(U8* field) {
  if (field == nullptr) {
    return FALSE;
  }
  U32 octets[TESK2_ETHERNET_MAC_LENGTH];
  if (!SplitNumbers(ethString, ':', TESK2_ETHERNET_MAC_LENGTH, 2, 16, 0xFF, octets)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: MAC address %s is not six hexadecimal octets separated by colons.\n",
                 ethString);
    return FALSE;
  }
  // Stores the octets in reverse: 00:11:22:33:44:55 becomes the bytes 55 44 33 22 11 00, the order
  // ShowEthMacAddress expects.
  for (U32 i = 0; i < TESK2_ETHERNET_MAC_LENGTH; ++i) {
    field[TESK2_ETHERNET_MAC_LENGTH - 1 - i] = static_cast<U8>(octets[i]);
  }
  return TRUE;
}

// Parses the token in ethString; only an ipv6 of exactly 1 selects the IPv6 form, and any other
// value means dotted decimal. The field is untouched on failure.
BOOLEAN ParseIpAddress(U8* field, U8 ipv6) {
  if (field == nullptr) {
    return FALSE;
  }
  if (ipv6 == 1) {
    U32 groups[8];
    // All eight groups must be written out: the short form "fe80::1" is refused because its middle
    // part is empty.
    if (!SplitNumbers(ethString, ':', 8, 4, 16, 0xFFFF, groups)) {
      PrintMessage(OUTPUT_SILENT,
                   "\t\tERROR: IPv6 address %s is not eight hexadecimal groups separated by "
                   "colons.\n",
                   ethString);
      return FALSE;
    }
    for (U32 i = 0; i < 4; ++i) {
      // IPv6Addr[3] holds groups 0 and 1, IPv6Addr[0] groups 6 and 7.
      tesk2::PutLe32(field + 4 * (3 - i), (groups[2 * i] << 16) | groups[2 * i + 1]);
    }
    return TRUE;
  }
  U32 parts[4];
  if (!SplitNumbers(ethString, '.', 4, 3, 10, 255, parts)) {
    PrintMessage(OUTPUT_SILENT,
                 "\t\tERROR: IPv4 address %s is not four decimal parts from 0 to 255 separated by "
                 "dots.\n",
                 ethString);
    return FALSE;
  }
  tesk2::PutLe32(field, (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
  return TRUE;
}

BOOLEAN ApplyEthSettings(const CHAR* text, U32 size, U8* page) {
  if (page == nullptr) {
    return FALSE;
  }
  U8 work[TESK2_ETHERNET_PAGE_SIZE];
  std::memcpy(work, page, sizeof(work));
  if (!StartVPDText(text, size)) {
    return FALSE;
  }
  U8 ipv6 = 0;
  BOOLEAN error = FALSE;
  U32 value = 0;
  while (!error && GetETHString()) {
    if (IsName(EP_HOST_NAME)) {
      if (GetETHString()) {
        CopyETHString(&work[offsetof(Eth1, HostName)]);
      }
    } else if (IsName(EP_FLAGS)) {
      if (!GetETHString()) {
        if (!VPDTextRefused())
          PrintMessage(OUTPUT_SILENT, "\t\tERROR: Unable to get flags value.\n");
        error = TRUE;
      } else if (!ReadHexValue(EP_FLAGS, 0xFFFFFFFFu, &value)) {
        error = TRUE;
      } else {
        tesk2::PutLe32(&work[offsetof(Eth1, Flags)], value);
      }
    } else if (IsName(EP_MEDIASTATE)) {
      if (!GetETHString()) {
        if (!VPDTextRefused()) {
          PrintMessage(OUTPUT_SILENT, "\t\tERROR: Unable to get media state flag value.\n");
        }
        error = TRUE;
      } else if (!ReadHexValue(EP_MEDIASTATE, 0xFF, &value)) {
        error = TRUE;
      } else {
        work[offsetof(Eth1, MediaState)] = static_cast<U8>(value);
      }
    } else if (IsName(EP_MAC_ADDR)) {
      error = !GetValue(EP_MAC_ADDR) || !ParseMacAddress(&work[offsetof(Eth1, MacAddress)]);
    } else if (IsName(EP_IPV6)) {
      if (!GetValue(EP_IPV6)) {
        error = TRUE;
      } else if (!ConvertDec(ethString, &value)) {
        PrintMessage(OUTPUT_SILENT, "\t\tERROR: %s value %s is not a decimal number.\n", EP_IPV6,
                     ethString);
        error = TRUE;
      } else {
        ipv6 = static_cast<U8>(value);
      }
    } else {
      const ADDRESS_NAME* address = nullptr;
      for (const ADDRESS_NAME& candidate : kAddressNames) {
        if (IsName(candidate.name)) address = &candidate;
      }
      if (address == nullptr) {
        PrintMessage(OUTPUT_SILENT, "\t\tERROR: %s is not an Ethernet setting name.\n", ethString);
        error = TRUE;
      } else {
        error = !GetValue(address->name) || !ParseIpAddress(&work[address->offset], ipv6);
      }
    }
  }
  if (error || VPDTextRefused()) {
    return FALSE;
  }
  // A file that names no setting (empty, or only comments) leaves the page as it was read: it
  // is written back unchanged and the adapter is reset.
  std::memcpy(page, work, sizeof(work));
  return TRUE;
}

BOOLEAN ReadEthernetPage0(U32 handle, U8** page, U32* length, U16* iocStatus, U32* iocLogInfo) {
  return ReadEthernetPage(handle, 0, page, length, iocStatus, iocLogInfo);
}

BOOLEAN ReadEthernetPage1(U32 handle, U8** page, U32* length, U16* iocStatus, U32* iocLogInfo) {
  return ReadEthernetPage(handle, 1, page, length, iocStatus, iocLogInfo);
}

// Writes the persistent copy, whereas ReadEthernetPage1 reads the current one.
BOOLEAN WriteEthernetPage1(U32 handle, U8* page, U32 length, U16* iocStatus, U32* iocLogInfo) {
  return ConfigWritePageBounded(handle, TESK2_CONFIG_ACTION_PAGE_WRITE_NVRAM, 0, page, length,
                                iocStatus, iocLogInfo);
}

// The page is read first because the text may name only some settings and the write sends the
// whole page, header included.
BOOLEAN parseAndProgramEth(U32 handle, const CHAR* text, U32 size, U16* iocStatus,
                           U32* iocLogInfo) {
  MemBlock page;
  U32 length = 0;
  // The lambda passes the raw block from the reader to page, which owns it from then on and frees
  // it on every return.
  if (!ReceiveBlock(&page, [&](U8** raw) {
        return ReadEthernetPage1(handle, raw, &length, iocStatus, iocLogInfo);
      })) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Unable to read page 1.\n");
    return FALSE;
  }
  if (!ApplyEthSettings(text, size, page.get())) {
    return FALSE;
  }
  // Only the page type remains of the type byte, so the write is taken as an extended page.
  page.get()[offsetof(TESK2_CONFIG_EXTENDED_PAGE_HEADER, PageType)] &= TESK2_CONFIG_PAGETYPE_MASK;

  const BOOLEAN written = WriteEthernetPage1(handle, page.get(), length, iocStatus, iocLogInfo);
  if (!written) {
    PrintMessage(OUTPUT_SILENT, "\tERROR: Failed to write the ethernet page 1.\n");
  }
  page.reset();

  PrintMessage(OUTPUT_SILENT, "\tResetting Adapter...\n\n");
  // The reset is attempted even after a failed write, and both results are reported separately;
  // success needs both.
  const BOOLEAN reset = SendDiagReset(handle, TRUE);
  if (reset) {
    PrintMessage(OUTPUT_SILENT, "\tAdapter Successfully Reset\n\n");
  } else {
    PrintMessage(OUTPUT_SILENT, "\tERROR: Adapter Reset Failed\n\n");
  }
  return (written && reset) ? TRUE : FALSE;
}

BOOLEAN ProgramETHPage(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  PrintMessage(OUTPUT_SILENT, "\tExecuting Operation: Program Ethernet Interface\n\n");
  U32 file = 0;
  const U8* content = nullptr;
  U32 size = 0;
  if (!CommandFileOne(&file, &content, &size)) {
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: The Ethernet settings file could not be read.\n");
  } else if (parseAndProgramEth(handle, reinterpret_cast<const CHAR*>(content), size, iocStatus,
                                iocLogInfo)) {
    return TRUE;
  }
  PrintMessage(OUTPUT_SILENT, "\t\tERROR: Unable to program the ethernet page.\n");
  return FALSE;
}

BOOLEAN ShowEth(U32 handle, U16* iocStatus, U32* iocLogInfo) {
  PalSetOutputs(PAL_NO_EXCHANGE, iocStatus, iocLogInfo);
  MemBlock page;
  U32 length = 0;
  PalForgetLastFailure();
  if (!ReceiveBlock(&page, [&](U8** raw) {
        return ReadEthernetPage0(handle, raw, &length, iocStatus, iocLogInfo);
      })) {
    // A controller without the Ethernet interface answers that the page does not exist: there
    // is nothing to show. Any other failure is one.
    if (PalIsInvalidPage(PalLastFailure())) {
      return TRUE;
    }
    PrintMessage(OUTPUT_SILENT, "\t\tERROR: Unable to read page 0.\n");
    return FALSE;
  }
  const U32 status = tesk2::GetLe32(&page.get()[offsetof(Eth0, Status)]);
  ShowEthInterface(page.get(), status);
  if ((status & TESK2_ETHPG0_STATUS_ETH_IF_ENABLED) != 0) {
    ShowEthMediaState(page.get()[offsetof(Eth0, MediaState)]);
    ShowEthMacAddress(&page.get()[offsetof(Eth0, MacAddress)]);
    if (status & TESK2_ETHPG0_STATUS_IPV6_ADDRESSES) {
      ShowEthAddresses(page.get(), ADDRESS_FORM::IPV6);
    } else {
      ShowEthAddresses(page.get(), ADDRESS_FORM::IPV4);
    }
  }
  PrintMessage(OUTPUT_SILENT, "\n");
  return TRUE;
}
