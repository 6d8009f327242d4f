#include "engine/kz_mnemora.h"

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
    KZDBHdr& h = *header_;
    if (h.frozen == 0) {
      ++h.docCount;
      h.byteCount += length;
    }
    nodeStore_->LearnBytes(text, length, isSpam, unlearn);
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
