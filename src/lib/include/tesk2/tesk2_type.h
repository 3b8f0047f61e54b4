// Host-interface message constants shared by every message family.
#pragma once

#include "basetypes.h"

// Message-interface version carried in the IOC facts reply.
#define TESK2_VERSION_02_00 (0x0200)

// Function codes (byte 3 of every request and reply).
#define TESK2_FUNCTION_SCSI_IO_REQUEST (0x00)
#define TESK2_FUNCTION_IOC_FACTS (0x03)
#define TESK2_FUNCTION_CONFIG (0x04)
#define TESK2_FUNCTION_PORT_FACTS (0x05)
#define TESK2_FUNCTION_FW_DOWNLOAD (0x09)
#define TESK2_FUNCTION_FW_UPLOAD (0x12)
#define TESK2_FUNCTION_RAID_SCSI_IO_PASSTHROUGH (0x16)
#define TESK2_FUNCTION_TOOLBOX (0x17)

// IOC status word of a reply (U16 at reply offset 14).
#define TESK2_IOCSTATUS_MASK (0x7FFF)
#define TESK2_IOCSTATUS_FLAG_LOG_INFO_AVAILABLE (0x8000)
#define TESK2_IOCSTATUS_SUCCESS (0x0000)
#define TESK2_IOCSTATUS_INVALID_FUNCTION (0x0001)
#define TESK2_IOCSTATUS_CONFIG_INVALID_ACTION (0x0020)
#define TESK2_IOCSTATUS_CONFIG_INVALID_TYPE (0x0021)
#define TESK2_IOCSTATUS_CONFIG_INVALID_PAGE (0x0022)
#define TESK2_IOCSTATUS_SCSI_DATA_OVERRUN (0x0044)
#define TESK2_IOCSTATUS_SCSI_DATA_UNDERRUN (0x0045)

// Byte offsets common to every reply frame.
#define TESK2_REPLY_OFFSET_MSG_LENGTH (2)
#define TESK2_REPLY_OFFSET_FUNCTION (3)
#define TESK2_REPLY_OFFSET_IOC_STATUS (14)
#define TESK2_REPLY_OFFSET_IOC_LOG_INFO (16)
#define TESK2_REPLY_HEADER_SIZE (20)
