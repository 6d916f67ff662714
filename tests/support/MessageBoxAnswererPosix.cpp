/*
 * Builds without message boxes: the answerer keeps its settings but starts no thread, answers
 * nothing, and reports empty lists.
 */
#include "MessageBoxAnswerer.h"

const bool MessageBoxAnswerer::kBoxesShown = false;

MessageBoxAnswerer::MessageBoxAnswerer(std::wstring caption, int button, unsigned long process)
    : caption_(std::move(caption)), button_(button), process_(process) {}

MessageBoxAnswerer::~MessageBoxAnswerer() = default;

// The casts only mark the unused fields as used.
void MessageBoxAnswerer::Watch() { (void)button_, (void)process_, (void)closing_; }

std::vector<MessageBoxAnswerer::Box> MessageBoxAnswerer::Answered() const { return {}; }

std::vector<std::wstring> MessageBoxAnswerer::Texts() const { return {}; }
