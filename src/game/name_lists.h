// Name lists read when the logo screen starts: four text files of names, one per line,
// each stored into fixed-width, zero-terminated slots.
#pragma once

#include <cstdint>

constexpr int NameListCapacity = 100;  // names per list; further names are not read

constexpr int NameWidthP = 10;
constexpr int NameWidthR = 20;
constexpr int NameWidthH = 18;
constexpr int NameWidthJ = 40;

extern char NameListP[NameListCapacity][NameWidthP];
extern char NameListR[NameListCapacity][NameWidthR];
extern char NameListH[NameListCapacity][NameWidthH];
extern char NameListJ[NameListCapacity][NameWidthJ];

// Names stored in each list by the last read.
extern std::int32_t NameCountP;
extern std::int32_t NameCountR;
extern std::int32_t NameCountH;
extern std::int32_t NameCountJ;

// Splits text[0..size) at carriage returns and line feeds into the slots of `array`
// (slotCount slots of slotWidth characters), skipping empty lines and cutting each name
// to slotWidth - 1 characters. Returns the number of names stored.
std::int32_t SplitNames(const char* text, std::uint32_t size, char* array,
                        std::int32_t slotWidth, std::int32_t slotCount);

// Reads level\pNames.txt, rNames.txt, hNames.txt and jNames.txt in that order: 1 when all
// four were read, 0 at the first one that cannot be read (it and the later lists are left
// as they were).
std::int32_t LoadNameLists();
