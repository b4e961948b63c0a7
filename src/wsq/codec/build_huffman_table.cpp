// Huffman code lengths by repeated merging of the two least frequent entries (on equal counts
// the larger symbol number is taken first), with one reserved pseudo-symbol of count 1 so that
// the longest length keeps a spare codeword and no code is all 1-bits. Lengths beyond 16 are
// folded back by moving pairs of codes up the tree; the reserved codeword is then removed from
// the longest length in use. Symbols are listed by code length, then by symbol number.
#include "wsq/codec/build_huffman_table.h"

namespace kiv {

void BuildHuffmanTable(const uint64_t counts[256], WsqHuffmanTable* table) {
  constexpr int kEntries = 257;  // 256 symbols and the reserved one
  uint64_t frequency[kEntries];
  int codeSize[kEntries];
  int next[kEntries];
  bool anySymbol = false;
  for (int v = 0; v < 256; ++v) {
    frequency[v] = counts[v];
    if (counts[v] != 0) anySymbol = true;
  }
  frequency[256] = 1;
  for (int v = 0; v < kEntries; ++v) {
    codeSize[v] = 0;
    next[v] = -1;
  }
  *table = WsqHuffmanTable();
  table->defined = true;
  if (!anySymbol) return;

  // Entries with a non-zero count in a binary heap, least count first and, on equal counts, the
  // larger symbol first; each merge takes the two first, adds the second's count to the first's
  // and puts the first back.
  auto before = [&](int x, int y) {
    return frequency[x] < frequency[y] || (frequency[x] == frequency[y] && x > y);
  };
  int heap[kEntries];
  int heapCount = 0;
  auto siftDown = [&](int i) {
    for (;;) {
      int least = i;
      int left = 2 * i + 1;
      int right = left + 1;
      if (left < heapCount && before(heap[left], heap[least])) least = left;
      if (right < heapCount && before(heap[right], heap[least])) least = right;
      if (least == i) return;
      int t = heap[i];
      heap[i] = heap[least];
      heap[least] = t;
      i = least;
    }
  };
  auto pop = [&]() {
    int top = heap[0];
    heap[0] = heap[--heapCount];
    siftDown(0);
    return top;
  };
  auto push = [&](int v) {
    int i = heapCount++;
    heap[i] = v;
    while (i > 0 && before(heap[i], heap[(i - 1) / 2])) {
      int parent = (i - 1) / 2;
      int t = heap[i];
      heap[i] = heap[parent];
      heap[parent] = t;
      i = parent;
    }
  };
  for (int v = 0; v < kEntries; ++v) {
    if (frequency[v] != 0) push(v);
  }
  while (heapCount > 1) {
    int v1 = pop();
    int v2 = pop();
    frequency[v1] += frequency[v2];
    frequency[v2] = 0;
    push(v1);
    ++codeSize[v1];
    while (next[v1] >= 0) {
      v1 = next[v1];
      ++codeSize[v1];
    }
    next[v1] = v2;
    ++codeSize[v2];
    while (next[v2] >= 0) {
      v2 = next[v2];
      ++codeSize[v2];
    }
  }

  constexpr int kMaxLength = kEntries;  // a code can be at most one bit per entry long
  int bits[kMaxLength + 1] = {};
  int longest = 0;
  for (int v = 0; v < kEntries; ++v) {
    if (codeSize[v] == 0) continue;
    ++bits[codeSize[v]];
    if (codeSize[v] > longest) longest = codeSize[v];
  }
  for (int i = longest; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  }
  int i = 16;
  while (i > 0 && bits[i] == 0) --i;
  if (i > 0) --bits[i];  // the reserved codeword

  int total = 0;
  for (int length = 1; length <= 16; ++length) {
    table->counts[length] = uint8_t(bits[length]);
    total += bits[length];
  }
  int n = 0;
  for (int length = 1; length <= longest && n < total; ++length) {
    for (int v = 0; v < 256 && n < total; ++v) {
      if (codeSize[v] == length) table->values[n++] = uint8_t(v);
    }
  }
  table->valueCount = n;
}

void AssignHuffmanCodes(const WsqHuffmanTable& table, uint16_t code[256], uint8_t length[256]) {
  for (int s = 0; s < 256; ++s) {
    code[s] = 0;
    length[s] = 0;
  }
  uint32_t c = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < table.counts[l] && k < table.valueCount; ++i) {
      uint8_t symbol = table.values[k++];
      code[symbol] = uint16_t(c);
      length[symbol] = uint8_t(l);
      ++c;
    }
    c <<= 1;
  }
}

}  // namespace kiv
