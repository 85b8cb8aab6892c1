#pragma once

// Puts hits found outside SearchIndex into the result list's order, the order
// SearchIndex gives: ascending by result line, case-insensitive (Qt's case
// folding), ties by exact UTF-16 order, then by table order. Number fields
// are compared first, then the text fields, as SearchIndex does.

#include "data/recordtable.h"
#include "search/searchengine.h"

bool hitLess(const RecordTable &table, std::uint32_t a, std::uint32_t b);
void sortHits(const RecordTable &table, HitList &hits);
