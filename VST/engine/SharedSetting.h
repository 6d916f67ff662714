// A setting (a zone's envelope time, an instrument's volume) that one thread
// writes while the audio thread works out coefficients or gains from it:
// each access is whole. The stale mark that follows a write orders it before
// the audio thread's read.
#pragma once

template <typename T>
T LoadSetting(const T& field) {
    T value;
    __atomic_load(&field, &value, __ATOMIC_RELAXED);
    return value;
}

template <typename T>
void StoreSetting(T& field, T value) {
    __atomic_store(&field, &value, __ATOMIC_RELAXED);
}
