// Basic fixed-width types shared by the utility and the controller access library. Plain C as
// well as C++: the library's public headers build on it.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <assert.h>  // static_assert
#include <stddef.h>
#include <stdint.h>
#endif

// A compile-time check that reads the same in C11 and C++ (C before C23 wants a message).
#define VORNLIB2_STATIC_ASSERT(expression) static_assert(expression, #expression)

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

VORNLIB2_STATIC_ASSERT(sizeof(U8) == 1 && sizeof(U16) == 2 && sizeof(U32) == 4 && sizeof(S32) == 4);
VORNLIB2_STATIC_ASSERT(sizeof(BOOLEAN) == 1 && sizeof(CHAR) == 1);

// A 64-bit value as messages carry it: the low and the high 32-bit halves.
typedef struct _U64 {
  U32 Low;
  U32 High;
} U64;

VORNLIB2_STATIC_ASSERT(sizeof(U64) == 8 && offsetof(U64, Low) == 0 && offsetof(U64, High) == 4);
