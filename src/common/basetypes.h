// Basic fixed-width types shared by the utility and the controller access library.
#pragma once

#include <cstdint>

typedef uint8_t U8;
typedef uint16_t U16;
typedef uint32_t U32;
typedef int32_t S32;
typedef uint8_t BOOLEAN;
typedef char CHAR;

#ifndef TRUE
#define TRUE ((BOOLEAN)1)
#endif
#ifndef FALSE
#define FALSE ((BOOLEAN)0)
#endif

static_assert(sizeof(U8) == 1 && sizeof(U16) == 2 && sizeof(U32) == 4 && sizeof(S32) == 4);
static_assert(sizeof(BOOLEAN) == 1 && sizeof(CHAR) == 1);
