// Lifecycle of the record object: releasing the views (also done by the destructor) and the
// 48-bit record length encoding shared by the writer.
#include "record/kiv_fir_ex.h"

#include "support/allocation.h"

namespace kiv {

void WriteBigEndian48(uint8_t* p, uint64_t value) {
  for (int i = 5; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

CKivFIREx::~CKivFIREx() { ReleaseViews(); }

void CKivFIREx::ReleaseViews() {
  if (views == nullptr) return;
  const uint32_t slots = SlotCount();
  for (uint32_t i = 0; i < slots; ++i) {
    Release(views[i].data);
    views[i].data = nullptr;
  }
  Release(views);
  views = nullptr;
}

}  // namespace kiv
