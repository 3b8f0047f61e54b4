// Vital Product Data as manufacturing page 1 holds it: the resource layout of the PCI VPD
// capability (an identifier-string resource, large resources made of keyword records, and the
// small-resource end tag), and the one walk over it that every reader of a stored VPD uses.
//
// The walk never reads a byte outside the area it is given, whatever the lengths inside say.
#pragma once

#include "basetypes.h"
#include "tesk2_le.h"

#define TESK2_VPD_ID_STRING_TAG (0x82)      // identifier string, the first resource
#define TESK2_VPD_READ_ONLY_TAG (0x90)      // large resource of read-only keywords
#define TESK2_VPD_READ_WRITE_TAG (0x91)     // large resource of read-write keywords
#define TESK2_VPD_END_TAG (0x78)            // small-resource end tag
#define TESK2_VPD_RESOURCE_HEADER_SIZE (3)  // tag and 16-bit length
#define TESK2_VPD_KEYWORD_HEADER_SIZE (3)   // two name characters and an 8-bit length

namespace tesk2 {

// One keyword record inside a large resource. Offsets count from the start of the area.
struct VpdKeyword {
  char name[2];
  U32 valueAt;    // first byte of the value
  U32 length;     // the record's length byte
  U32 available;  // bytes of the value that lie inside the area (at most length)
};

// One large resource (tag above 0x80) after the identifier string.
struct VpdResource {
  U8 tag;
  U32 dataAt;  // first byte of its keyword records
  U32 length;  // the resource's 16-bit data length
};

// How a walk over the resources ended.
enum class VpdWalkEnd {
  NotProgrammed,  // the area is too short or does not start with the identifier-string tag
  EndTag,         // the end tag closed the resources
  Stopped,        // the visitor asked to stop
  Incomplete,     // another byte, or the area ended, before an end tag
};

// The identifier string's declared length (bytes 1 and 2); the caller has checked the tag.
inline U32 VpdIdentifierLength(const U8* vpd) {
  return GetLe16(vpd + 1);
}

// Calls visit(resource) for each large resource that starts inside the area of size bytes, in
// order, beginning 3 bytes plus the identifier length after the start; visit returns false to
// stop the walk.
template <typename Visit>
VpdWalkEnd WalkVpdResources(const U8* vpd, U32 size, Visit&& visit) {
  if (vpd == nullptr || size < TESK2_VPD_RESOURCE_HEADER_SIZE ||
      vpd[0] != TESK2_VPD_ID_STRING_TAG) {
    return VpdWalkEnd::NotProgrammed;
  }
  // 64-bit positions: a chain of 16-bit lengths cannot wrap.
  unsigned long long at = TESK2_VPD_RESOURCE_HEADER_SIZE + VpdIdentifierLength(vpd);
  while (at < size) {
    const U8 tag = vpd[at];
    if (tag == TESK2_VPD_END_TAG) {
      return VpdWalkEnd::EndTag;
    }
    if (tag <= 0x80 || at + TESK2_VPD_RESOURCE_HEADER_SIZE > size) {
      break;
    }
    const VpdResource resource{tag, static_cast<U32>(at + TESK2_VPD_RESOURCE_HEADER_SIZE),
                               GetLe16(vpd + at + 1)};
    if (!visit(resource)) {
      return VpdWalkEnd::Stopped;
    }
    at = resource.dataAt + static_cast<unsigned long long>(resource.length);
  }
  return VpdWalkEnd::Incomplete;
}

// Calls visit(keyword) for each keyword record of the resource whose record starts inside the
// resource's data and whose 3-byte header lies inside the area; visit returns false to stop.
// False when the visitor stopped the walk.
template <typename Visit>
bool WalkVpdKeywords(const U8* vpd, U32 size, const VpdResource& resource, Visit&& visit) {
  const unsigned long long end = static_cast<unsigned long long>(resource.dataAt) + resource.length;
  unsigned long long at = resource.dataAt;
  while (at < end && at + TESK2_VPD_KEYWORD_HEADER_SIZE <= size) {
    const U32 valueAt = static_cast<U32>(at + TESK2_VPD_KEYWORD_HEADER_SIZE);
    const U32 length = vpd[at + 2];
    const U32 room = size - valueAt;
    const VpdKeyword keyword{{static_cast<char>(vpd[at]), static_cast<char>(vpd[at + 1])},
                             valueAt,
                             length,
                             length <= room ? length : room};
    if (!visit(keyword)) {
      return false;
    }
    at = static_cast<unsigned long long>(valueAt) + length;
  }
  return true;
}

}  // namespace tesk2
