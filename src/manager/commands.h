// The commands of the utility, one row each: everything the keyword table, the handler tables,
// the help display, the opcode names and the run report's list of commands are made of. To add a command, add its row here and write
// its handler (the handler's declaration is made from the row, manager/optable.h).
//
// TAMSEL_COMMANDS(ROW) calls ROW once per command, in keyword-table order:
//   ROW(opcode, value, handler, tables, argClass, keywords, help)
//   opcode    the opcode's name (OP_CODE_...), value its value: the top byte is the execution
//             class, which fixes when the command runs (manager/resmngr.h)
//   handler   the handler, of the common form handler(pciChip, status, logInfo) -> BOOLEAN
//   tables    which handler tables run it: IN_BASIC, IN_ADVANCED or IN_BOTH (manager/optable.h)
//   argClass  what follows the keyword on the command line (PARAM_..., intrfc/comline.h)
//   keywords  KEYWORDS("-k", ...): its keywords, in keyword-table order; NO_KEYWORD for none
//   help      HELP_ROW(name, index, position, lines, advanced, text): the usage text, its index
//             in helpStrings and the index's name (name##_NUM_LINES names the line count),
//             its position in the help display (from 1), the lines the pager counts it as, and
//             whether it is shown only in advanced mode; NO_HELP_ROW for a command without one
// Each consumer defines the argument macros it reads (KEYWORDS, NO_KEYWORD, HELP_ROW,
// NO_HELP_ROW) around its expansion and leaves the others alone.
#pragma once

#define TAMSEL_COMMANDS(ROW)                                                                       \
  ROW(OP_CODE_ADVANCED_OPS, 0x01000001, SetAdvancedMode, IN_BASIC, PARAM_NONE, KEYWORDS("-o"),     \
      HELP_ROW(ADVANCED_HELP, 1, 2, 2, FALSE, "\t-o:    Enables Advanced Mode\n\n"))               \
  ROW(OP_CODE_LOGGING_BUILD, 0x01000002, SetLogging, IN_BOTH, PARAM_ONE_STRING, KEYWORDS("-l"),    \
      HELP_ROW(LOG_HELP, 2, 6, 3, FALSE,                                                           \
               "\t-l x:    Log all output to file\n"                                               \
               "\t         x = the name of the log file\n\n"))                                     \
  ROW(OP_CODE_FW_FLASH, 0x03000003, FlashOpEnter, IN_BOTH, PARAM_ONE_FILE_R_B, KEYWORDS("-f"),     \
      HELP_ROW(FLASH_FW_HELP, 3, 7, 3, FALSE,                                                      \
               "\t-f x:    Flash firmware image\n"                                                 \
               "\t         x = the firmware file to flash\n\n"))                                   \
  ROW(OP_CODE_SET_SBR, 0x05000044, SetSbr, IN_BOTH, PARAM_NONE, KEYWORDS("-sbr"),                  \
      HELP_ROW(SET_SBR_HELP, 47, 8, 3, FALSE,                                                      \
               "\t-sbr:   If mismatch found between Current and NVDATA MFG Page 2,\n"              \
               "\t        then update Persistent MFG Page 2, which will also\n"                    \
               "\t        update SBR.\n\n"))                                                       \
  ROW(OP_CODE_FORCE_MODE, 0x01000040, SetForceMode, IN_BOTH, PARAM_NONE, KEYWORDS("-force"),       \
      NO_HELP_ROW)                                                                                 \
  ROW(OP_CODE_BIOS_FLASH, 0x0400000A, FlashNormalBios, IN_BOTH, PARAM_ONE_FILE_R_B,                \
      KEYWORDS("-b"),                                                                              \
      HELP_ROW(FLASH_BIOS_HELP, 10, 10, 3, FALSE,                                                  \
               "\t-b x:    Flash BIOS image\n"                                                     \
               "\t         x = the BIOS image to flash\n\n"))                                      \
  ROW(OP_CODE_CHOOSE_ADAP_NUM, 0x02000005, ChooseAdapterByNum, IN_BOTH, PARAM_ONE_INT,             \
      KEYWORDS("-c"),                                                                              \
      HELP_ROW(CHOOSE_ADAP_HELP, 4, 3, 3, FALSE,                                                   \
               "\t-c x:    Choose adapter by index\n"                                              \
               "\t         x = index of the adapter to choose (in hexadecimal)\n\n"))              \
  ROW(OP_CODE_CHOOSE_ADAP_PCI_INFO, 0x02000006, ChooseAdapterByPci, IN_BOTH, PARAM_ONE_STRING,     \
      KEYWORDS("-cpci"),                                                                           \
      HELP_ROW(CHOOSE_ADAP_PCI_HELP, 5, 4, 4, FALSE,                                               \
               "\t-cpci x:    Choose adapter by PCI Address\n"                                     \
               "\t            x = string indicating PCI Address\n"                                 \
               "\t            Must be in format segment:bus:dev:func (segment optional)\n\n"))     \
  ROW(OP_CODE_CHECK_SSID, 0x06000018, CheckAdapterBySsid, IN_ADVANCED, PARAM_ONE_STRING,           \
      KEYWORDS("-testssid"),                                                                       \
      HELP_ROW(CHECK_SSID_HELP, 6, 21, 4, TRUE,                                                    \
               "\t-testssid x:    Verify adapter by SSVID and SSDID\n"                             \
               "\t                x = string indicating SSVID and SSDID\n"                         \
               "\t                Must be in format SSVID:SSDID\n\n"))                             \
  ROW(OP_CODE_SILENT_OUTPUT, 0x01000008, SetSilentOutput, IN_BOTH, PARAM_NONE, KEYWORDS("-s"),     \
      HELP_ROW(SILENT_HELP, 8, 5, 2, FALSE, "\t-s:    Set output to silent mode\n\n"))             \
  ROW(OP_CODE_DEBUG_OUTPUT, 0x01000021, SetDebugOutput, IN_BOTH, PARAM_NONE, KEYWORDS("-debug"),   \
      HELP_ROW(DEBUG_OUTPUT_HELP, 43, 14, 1, FALSE,                                                \
               "\t-debug:    Enable debug prints in the tool\n\n"))                                \
  ROW(OP_CODE_FW_FLASH_ALL, 0x07000009, FlashFwAllAdapters, IN_BOTH, PARAM_ONE_FILE_R_B,           \
      KEYWORDS("-fwall"),                                                                          \
      HELP_ROW(FLASH_FW_ALL_HELP, 9, 9, 3, FALSE,                                                  \
               "\t-fwall x:    Flash firmware image to all adapters\n"                             \
               "\t             x = the firmware file to flash\n\n"))                               \
  ROW(OP_CODE_BIOS_FLASH_ALL, 0x0700000B, FlashBiosAllAdapters, IN_BOTH, PARAM_ONE_FILE_R_B,       \
      KEYWORDS("-biosall"),                                                                        \
      HELP_ROW(FLASH_BIOS_ALL_HELP, 11, 11, 3, FALSE,                                              \
               "\t-biosall x:    Flash BIOS image to all adapters\n"                               \
               "\t               x = the bios image to flash\n\n"))                                \
  ROW(OP_CODE_VPD_PROG, 0x0500000D, ProgramVpd, IN_ADVANCED, PARAM_ONE_FILE_R_A, KEYWORDS("-vpd"), \
      HELP_ROW(VPD_HELP, 12, 23, 3, TRUE,                                                          \
               "\t-vpd x:    Program the selected controller with VPD\n"                           \
               "\t           x = VPD file to parse\n\n"))                                          \
  ROW(OP_CODE_SHOW_VPD, 0x0500000E, ShowVpd, IN_ADVANCED, PARAM_NONE, KEYWORDS("-showvpd"),        \
      HELP_ROW(SHOW_VPD_HELP, 13, 24, 3, TRUE,                                                     \
               "\t-showvpd:    Displays contents of the Vital Product Data for the\n"              \
               "\t             selected SAS controller\n\n"))                                      \
  ROW(OP_CODE_ETH_PROG, 0x05000038, ProgramETHPage, IN_ADVANCED, PARAM_ONE_FILE_R_A,               \
      KEYWORDS("-eth"),                                                                            \
      HELP_ROW(ETH_HELP, 40, 25, 3, TRUE,                                                          \
               "\t-eth x:    Program the selected controller's Ethernet page \n"                   \
               "\t           x = Ethernet file to parse\n\n"))                                     \
  ROW(OP_CODE_SHOW_ETH, 0x05000039, ShowEth, IN_ADVANCED, PARAM_NONE, KEYWORDS("-showeth"),        \
      HELP_ROW(SHOW_ETH_HELP, 41, 26, 3, TRUE,                                                     \
               "\t-showeth:    Displays contents of the Ethernet Page Data for the\n"              \
               "\t             selected SAS controller\n\n"))                                      \
  ROW(OP_CODE_SAS_ADDR_PROG, 0x0500000F, ProgramSasAddr, IN_ADVANCED, PARAM_ONE_STRING,            \
      KEYWORDS("-sasadd"),                                                                         \
      HELP_ROW(PROGRAM_SAS_ADDR_HELP, 14, 27, 3, TRUE,                                             \
               "\t-sasadd x:    Program the selected controller with a SAS Address\n"              \
               "\t              x = SAS Address to program\n\n"))                                  \
  ROW(OP_CODE_DEVICE_NAME_PROG, 0x01000043, SetDeviceName, IN_ADVANCED, PARAM_NONE,                \
      KEYWORDS("-devicename"),                                                                     \
      HELP_ROW(DEVICE_NAME_HELP, 46, 28, 3, TRUE,                                                  \
               "\t-devicename:   Set the flag to program Device Name\n"                            \
               "\t               This flag will be used in conjuction with\n"                      \
               "\t               sasadd/sasaddhi command\n\n"))                                    \
  ROW(OP_CODE_SCAN_FOR_CHAR, 0x05000010, ScanForSasAddrChar, IN_ADVANCED, PARAM_ONE_STRING,        \
      KEYWORDS("-scanchar"),                                                                       \
      HELP_ROW(SCAN_FOR_CHAR_HELP, 15, 29, 3, TRUE,                                                \
               "\t-scanchar x:    Define character to denote start of a valid SAS Address\n"       \
               "\t                x = the final character preceeding the SAS Address\n\n"))        \
  ROW(OP_CODE_SAS_ADDR_HI_PROG, 0x05000011, ProgramSasAddrHi, IN_ADVANCED, PARAM_ONE_STRING,       \
      KEYWORDS("-sasaddhi"),                                                                       \
      HELP_ROW(PROG_SAS_ADDR_HI_HELP, 16, 30, 4, TRUE,                                             \
               "\t-sasaddhi x:    Program selected controller with partial SAS Address\n"          \
               "\t                x = First 7 bytes of the SAS Address to program\n"               \
               "\t                User will be prompted for remaining SAS Address\n\n"))           \
  ROW(OP_CODE_ASSEM_PROG, 0x05000012, ProgramAssembly, IN_ADVANCED, PARAM_ONE_STRING,              \
      KEYWORDS("-assem"),                                                                          \
      HELP_ROW(PROGRAM_ASSEM_HELP, 17, 31, 3, TRUE,                                                \
               "\t-assem x:    Program the selected controller with an assembly value\n"           \
               "\t             x = Assembly value\n\n"))                                           \
  ROW(OP_CODE_TRACER_PROG, 0x05000013, ProgramTracer, IN_ADVANCED, PARAM_ONE_STRING,               \
      KEYWORDS("-tracer"),                                                                         \
      HELP_ROW(PROGRAM_TRACER_HELP, 18, 32, 5, TRUE,                                               \
               "\t-tracer x:    Program the selected controller with a board tracer\n"             \
               "\t              x = Tracer value\n\n"))                                            \
  ROW(OP_CODE_ERASE_FLASH, 0x04000014, EraseFlash, IN_ADVANCED, PARAM_ONE_INT_DEC, KEYWORDS("-e"), \
      HELP_ROW(ERASE_HELP, 19, 22, 11, TRUE,                                                       \
               "\t-e x:    Erase selected controller's flash region\n"                             \
               "\t         x = Segment(s) of flash to erase\n"                                     \
               "\t         1 . . . Erase NVSRAM\n"                                                 \
               "\t         2 . . . Erase Backup Firmware\n"                                        \
               "\t         3 . . . Erase Persistent Pages including Manufacturing Pages\n"         \
               "\t         4 . . . Manufacturing Parameter Block\n"                                \
               "\t         5 . . . Boot Services\n"                                                \
               "\t         6 . . . Clean Flash (erase all except Manufacturing Parameter Block)\n" \
               "\t         7 . . . Erase Complete Flash\n"                                         \
               "\t         8 . . . Erase Pellar Firmware\n\n"))                                    \
  ROW(OP_CODE_DISPLAY_HELP, 0x01000020, DisplayHelp, IN_BOTH, PARAM_NONE,                          \
      KEYWORDS("-?", "-h", "-help"),                                                               \
      HELP_ROW(SHOW_HELP, 44, 1, 1, FALSE, "\t-h / -help / -?:   Display the help\n\n"))           \
  ROW(OP_CODE_LIST_CONTROLLER, 0x06000016, ListAdapter, IN_BOTH, PARAM_NONE, KEYWORDS("-list"),    \
      HELP_ROW(LIST_CONTROLLER_HELP, 21, 13, 2, FALSE,                                             \
               "\t-list:    List detailed information about the selected SAS controller\n\n"))     \
  ROW(OP_CODE_LIST_ALL_CNTRLS, 0x06000015, ListAllAdapters, IN_BOTH, PARAM_NONE,                   \
      KEYWORDS("-listall"),                                                                        \
      HELP_ROW(LIST_ALL_HELP, 20, 12, 2, FALSE,                                                    \
               "\t-listall:    List information on all Zandri SAS Controllers found\n\n"))         \
  ROW(OP_CODE_LIST_SAS_ADDR, 0x06000017, ListSasAddress, IN_ADVANCED, PARAM_NONE,                  \
      KEYWORDS("-listsasadd"),                                                                     \
      HELP_ROW(LIST_SAS_ADDR_HELP, 22, 20, 2, TRUE,                                                \
               "\t-listsasadd:    List the SAS address for the selected SAS controller\n\n"))      \
  ROW(OP_CODE_TAMSEL_VER, 0x08000019, ListTamselVer, IN_BOTH, PARAM_NONE, KEYWORDS("-ver"),        \
      HELP_ROW(TAMSEL_VER_HELP, 29, 17, 2, FALSE,                                                  \
               "\t-ver:    Display the version information for Tamsel\n\n"))                       \
  ROW(OP_CODE_UPLOAD_FW, 0x05000022, UploadFWToFile, IN_BOTH, PARAM_ONE_FILE_W_B,                  \
      KEYWORDS("-ufirmware"),                                                                      \
      HELP_ROW(UPLOAD_FIRMWARE_HELP, 24, 15, 2, FALSE,                                             \
               "\t-ufirmware x:    Upload the current firmware to file x\n\n"))                    \
  ROW(OP_CODE_UPLOAD_MPB, 0x05000027, UploadMPBToFile, IN_ADVANCED, PARAM_ONE_FILE_W_B,            \
      KEYWORDS("-umpb"),                                                                           \
      HELP_ROW(UPLOAD_MPB_HELP, 25, 19, 2, TRUE,                                                   \
               "\t-umpb x:    Upload the current Mfg Parameter Block to file x\n\n"))              \
  ROW(OP_CODE_UPLOAD_BIOS, 0x05000023, UploadBIOSToFile, IN_BOTH, PARAM_ONE_FILE_W_B,              \
      KEYWORDS("-ubios"),                                                                          \
      HELP_ROW(UPLOAD_BIOS_HELP, 26, 16, 2, FALSE,                                                 \
               "\t-ubios x:    Upload the bios area to file x\n\n"))                               \
  ROW(OP_CODE_UPLOAD_NVDATA, 0x05000024, UploadNvdataToFile, IN_ADVANCED, PARAM_ONE_FILE_W_B,      \
      KEYWORDS("-unvdata"),                                                                        \
      HELP_ROW(UPLOAD_NVDATA_HELP, 27, 33, 2, TRUE,                                                \
               "\t-unvdata x:    Upload the current nvdata to file x\n\n"))                        \
  ROW(OP_CODE_UPLOAD_FW_BACKUP, 0x05000025, UploadFWBackupToFile, IN_ADVANCED, PARAM_ONE_FILE_W_B, \
      KEYWORDS("-ufwbackup"),                                                                      \
      HELP_ROW(UPLOAD_BACKUPFW_HELP, 28, 34, 2, TRUE,                                              \
               "\t-ufwbackup x:    Upload the backup fw area to file x\n\n"))                      \
  ROW(OP_CODE_UPLOAD_FLASH, 0x05000026, UploadFlashToFile, IN_ADVANCED, PARAM_ONE_FILE_W_B,        \
      KEYWORDS("-uflash"),                                                                         \
      HELP_ROW(UPLOAD_FLASH_HELP, 30, 35, 2, TRUE,                                                 \
               "\t-uflash x:    Upload the entire flash contents to file x\n\n"))                  \
  ROW(OP_CODE_RESET, 0x03000028, ResetAdapter, IN_ADVANCED, PARAM_NONE, KEYWORDS("-reset"),        \
      HELP_ROW(RESET_HELP, 31, 36, 2, TRUE, "\t-reset:    Reset selected adapter\n\n"))            \
  ROW(OP_CODE_RESET_ALL, 0x07000029, ResetAllAdapters, IN_ADVANCED, PARAM_NONE,                    \
      KEYWORDS("-resetall"),                                                                       \
      HELP_ROW(RESET_ALL_HELP, 32, 37, 2, TRUE, "\t-resetall:    Reset all adapters\n\n"))         \
  ROW(OP_CODE_TEST_FIRMWARE, 0x04000031, TestFirmware, IN_ADVANCED, PARAM_ONE_STRING,              \
      KEYWORDS("-testfw"),                                                                         \
      HELP_ROW(TEST_FIRMWARE_HELP, 33, 38, 3, TRUE,                                                \
               "\t-testfw x:    Test firmware version\n"                                           \
               "\t              x = Firmware version to test in xx.xx.xx.xx format\n\n"))          \
  ROW(OP_CODE_TEST_BIOS, 0x04000032, TestBios, IN_ADVANCED, PARAM_ONE_STRING,                      \
      KEYWORDS("-testbios"),                                                                       \
      HELP_ROW(TEST_BIOS_HELP, 34, 39, 3, TRUE,                                                    \
               "\t-testbios x:    Test bios version\n"                                             \
               "\t                x = BIOS version to test in xx.xx.xx.xx format\n\n"))            \
  ROW(OP_CODE_TEST_LINK_STATE, 0x04000033, TestLinkState, IN_ADVANCED, PARAM_TWO_INT,              \
      KEYWORDS("-testls"),                                                                         \
      HELP_ROW(TEST_LINK_STATE_HELP, 35, 40, 9, TRUE,                                              \
               "\t-testls x y:    Test link status of a specific PHY\n"                            \
               "\t                x = PHY number to test\n"                                        \
               "\t                y = Link status value\n"                                         \
               "\t                Valid Link status values are:\n"                                 \
               "\t                0  -  Link Down\n"                                               \
               "\t                1  -  1.5 Gbps\n"                                                \
               "\t                2  -  3.0 Gbps\n"                                                \
               "\t                3  -  6.0 Gbps\n\n"))                                            \
  ROW(OP_CODE_TEST_LINK_STATE_ALL, 0x04000034, TestLinkStateAll, IN_ADVANCED, PARAM_NONE,          \
      KEYWORDS("-testlsall"),                                                                      \
      HELP_ROW(TEST_LINK_STATE_ALL_HELP, 36, 41, 2, TRUE,                                          \
               "\t-testlsall:    List link state on all PHY's on selected controller\n\n"))        \
  ROW(OP_CODE_TEST_PRODUCTID, 0x04000035, TestProductId, IN_ADVANCED, PARAM_ONE_INT,               \
      KEYWORDS("-testprodid"),                                                                     \
      HELP_ROW(TEST_PRODUCTID_HELP, 37, 42, 3, TRUE,                                               \
               "\t-testprodid x:    Test selected controller's product id against input\n"         \
               "\t                  x = Product Id to test in 0x0000 format\n\n"))                 \
  ROW(OP_CODE_TEST_NVRAM, 0x04000036, TestNVRAM, IN_ADVANCED, PARAM_ONE_INT,                       \
      KEYWORDS("-testnvram"),                                                                      \
      HELP_ROW(TEST_NVRAM_HELP, 38, 43, 3, TRUE,                                                   \
               "\t-testnvram size:    Test selected controller's NVRAM for given size\n"           \
               "\t                    size = NVRAM size to test\n\n"))                             \
  ROW(OP_CODE_DOWNLOAD_COMPLETE_FLASH, 0x03000037, FlashOpDownloadComplete, IN_ADVANCED,           \
      PARAM_TWO_FILE_R_B, KEYWORDS("-dflash"),                                                     \
      HELP_ROW(DOWNLOAD_COMPLETE_FLASH_HELP, 39, 44, 3, TRUE,                                      \
               "\t-dflash x y:    Download complete flash on selected controller\n"                \
               "\t                    x = Complete flash image file to be flashed\n"               \
               "\t                    y = Valid firmware file to be used to flash\n\n"))           \
  ROW(OP_CODE_SAS_ADDR_METHOD, 0x04000041, SasAddressProgramMethod, IN_ADVANCED, PARAM_ONE_STRING, \
      KEYWORDS("-method"),                                                                         \
      HELP_ROW(SAS_ADDR_METHOD_HELP, 45, 46, 3, TRUE,                                              \
               "\t-method:   Set SAS Address Programming Method.\n"                                \
               "\t           Supported Values are 'port'.Used in Conjunction with \n"              \
               "\t           sasadd/sasaddhi commands \n\n"))                                      \
  ROW(OP_CODE_NO_RESET, 0x01000042, NoResetMethod, IN_BOTH, PARAM_NONE, KEYWORDS("-noreset"),      \
      HELP_ROW(NO_RESET_HELP, 42, 45, 1, TRUE,                                                     \
               "\t-noreset:    Skip reset of the selected adapter\n\n"))                           \
  ROW(OP_CODE_LIST_ALL_BOARDS, 0x06000045, ListAllBoards, IN_BOTH, PARAM_NONE,                     \
      KEYWORDS("-listallboards"),                                                                  \
      HELP_ROW(LIST_ALL_BOARDS_HELP, 23, 18, 2, FALSE,                                             \
               "\t-listallboards: Lists the board name and Serial number of all Zandri\n"          \
               "\t                SAS Controllers found \n\n"))                                    \
  ROW(OP_CODE_FW_FLASH_DOWNGRADE, 0x03000004, FlashFirmwareDown, IN_ADVANCED, PARAM_NONE,          \
      NO_KEYWORD, NO_HELP_ROW)
