#include "engine/kz_hist.h"

#include <cstring>
#include <string>

#include "engine/kz_base_file.h"
#include "engine/kz_filemap.h"
#include "engine/kz_neurons.h"
#include "engine/kz_trace.h"

KZHist::KZHist(const KZNeurons& nodeStore) : nodeStore_(nodeStore) {
  try {
    buckets_ = new KZHistBucket[kHistBuckets]();
  } catch (...) {
    KZTrace("KZH2(KZNeurons *n)");
    throw;
  }
}

KZHist::KZHist(const KZNeurons& nodeStore, const char* path, char mode, const KZHistBucket* computed)
    : nodeStore_(nodeStore) {
  try {
    buckets_ = static_cast<KZHistBucket*>(FileMap(path, mode, kHistBytes));
    mapped_ = true;
    if (computed) {
      std::memcpy(static_cast<void*>(buckets_), computed, kHistBytes);
    } else {
      Compute();
    }
  } catch (...) {
    if (mapped_) {
      try {
        KZFilemap::unmap(buckets_);
      } catch (const std::exception& e) {
        KZTrace(std::string("~KZHist() - ") + e.what());
      }
    }
    KZTrace(std::string("KZH1(KZNeurons *n, ") + path + ", " + mode + ")");
    throw;
  }
}

KZHist::~KZHist() {
  if (mapped_) {
    try {
      KZFilemap::unmap(buckets_);
    } catch (const std::exception& e) {
      KZTrace(std::string("~KZHist() - ") + e.what());
    }
  } else {
    delete[] buckets_;
  }
}

void KZHist::Compute() {
  try {
    std::memset(static_cast<void*>(buckets_), 0, kHistBytes);
    std::uint32_t used = nodeStore_.SlotsUsed();
    const KZNode* nodes = nodeStore_.Nodes();
    for (std::uint32_t i = 1; i < used; ++i) {
      if (nodes[i].depth != 0) Add(buckets_, nodes[i]);
    }
  } catch (...) {
    KZTrace("KZH3()");
    throw;
  }
}

void KZHist::Save(const char* path) const { WriteWholeFile(path, buckets_, kHistBytes); }
