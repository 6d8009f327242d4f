#include "engine/kz_mnemora.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/kz_classify.h"
#include "engine/kz_filemap.h"
#include "engine/kz_trace.h"

KZMnemora::KZMnemora(const KZRules& rules) {
  try {
    ownHeader_ = std::make_unique<KZDBHdr>();
    header_ = ownHeader_.get();
    header_->ruleWord = static_cast<std::uint16_t>(rules.ruleWord & 0xFFFF);
    header_->capacity = rules.capacity;
    header_->ruleByte = rules.ruleByte;
    header_->threshold = rules.headerThreshold;
    nodeStore_ = std::make_unique<KZNeurons>(header_, rules.nodeThreshold);
    histogram_ = std::make_unique<KZHist>(*nodeStore_);
  } catch (...) {
    KZTrace("KZB2(rules)");
    throw;
  }
}

KZMnemora::~KZMnemora() {
  if (mode_ != 'r' && nodeStore_ && header_) header_->slotsUsed = nodeStore_->SlotsUsed();
  histogram_.reset();
  nodeStore_.reset();
  if (mapped_ && header_) {
    try {
      KZFilemap::unmap(header_);
    } catch (const std::exception& e) {
      KZTrace(std::string("~KZMnemora() - ") + e.what());
    }
  }
}

void KZMnemora::Learn(const std::uint8_t* text, std::uint32_t length, bool isSpam, bool unlearn) {
  try {
    KZNeurons& store = *nodeStore_;
    KZDBHdr& h = *header_;
    bool frozen = h.frozen != 0;
    if (!frozen) {
      ++h.docCount;
      h.byteCount += length;
    }
    std::uint32_t c = kRootNode;
    for (std::uint32_t i = 0; i < length; ++i) {
      std::uint8_t b = text[i];
      if (frozen) {
        c = store.Step(c, b);
      } else {
        if (store.Full()) {
          std::uint32_t t = h.threshold;
          std::uint32_t raise = std::max<std::uint32_t>(1, t / 2);
          t = t > std::numeric_limits<std::uint32_t>::max() - raise ? std::numeric_limits<std::uint32_t>::max()
                                                                    : t + raise;
          h.threshold = t;
          store.SetThreshold(t);
          store.Condemn(kRootNode);
          store.Sweep();
          // The sweep may have freed the current context; start again from the root.
          if (store.Node(c).depth == 0) c = kRootNode;
        }
        // Wide product: threshold x multiplier must not wrap to a small limit.
        std::uint64_t limit = std::uint64_t{h.threshold} * h.multiplier;
        while (c != kRootNode && store.Node(c).prevTotal < limit && store.Node(c).total < limit) {
          c = store.Node(c).suffix;
        }
        c = store.StepGrow(c, b);
      }
      if (unlearn) {
        if (isSpam) {
          store.UncountBoth(c);
        } else {
          store.UncountTotal(c);
        }
      } else if (isSpam) {
        store.CountBoth(c);
      } else {
        store.CountTotal(c);
      }
    }
  } catch (...) {
    KZTrace("KZB14()");
    throw;
  }
}

void KZMnemora::NextPass() {
  try {
    histogram_->Compute();
    nodeStore_->StartPass();
    header_->docCount = 0;
    header_->byteCount = 0;
    ++header_->pass;
    header_->frozen = 0;
  } catch (...) {
    KZTrace("KZB13()");
    throw;
  }
}

bool KZMnemora::Classify(const std::uint8_t* text, std::uint32_t length, float* spamScore,
                         float* nonSpamScore) const {
  return nodeStore_->Classify(text, length, kEscape, kMinCount, spamScore, nonSpamScore);
}
