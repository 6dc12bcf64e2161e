// Metadata field container: an open-addressing hash index over fields kept in creation order.
// Every block (container, index, each field with its key and value) comes from the container's
// memory descriptor, so disposing the descriptor releases the whole container.
#include "zavokit/zk_meta.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

struct _ZKMETAFIELD {
    _ZKMETAFIELD* prev;
    _ZKMETAFIELD* next;
    uint64_t hash;
    int64_t length;
    uint32_t type;
    char* key;
    uint8_t* data; // null for a field without value
};

struct _ZKMETA {
    _ZKMEMDESCR* descr;
    _ZKMETAFIELD* first;
    _ZKMETAFIELD* last;
    int count;
    _ZKMETAFIELD** slots;
    uint32_t capacity; // power of two, 0 before the first field
    uint32_t used;     // live fields plus deleted markers in the index
};

namespace {

_ZKMETAFIELD g_tombstone;
constexpr uint32_t kMaxCapacity = 1u << 30;

uint64_t hashKey(std::string_view key) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool validKey(const char* key) {
    return key && *key;
}

// Slot holding the key, or null.
_ZKMETAFIELD** findSlot(const _ZKMETA* meta, const char* key, uint64_t hash) {
    if (meta->capacity == 0) return nullptr;
    const uint32_t mask = meta->capacity - 1;
    for (uint32_t i = static_cast<uint32_t>(hash) & mask, probes = 0; probes < meta->capacity;
         i = (i + 1) & mask, ++probes) {
        _ZKMETAFIELD* f = meta->slots[i];
        if (!f) return nullptr;
        if (f != &g_tombstone && f->hash == hash && std::strcmp(f->key, key) == 0) return &meta->slots[i];
    }
    return nullptr;
}

void placeInIndex(_ZKMETAFIELD** slots, uint32_t capacity, _ZKMETAFIELD* field) {
    const uint32_t mask = capacity - 1;
    uint32_t i = static_cast<uint32_t>(field->hash) & mask;
    while (slots[i] && slots[i] != &g_tombstone)
        i = (i + 1) & mask;
    slots[i] = field;
}

// Makes room for one more field; rebuilding also drops the deleted markers.
bool reserveOne(_ZKMETA* meta) {
    if (meta->capacity != 0 &&
        (static_cast<uint64_t>(meta->used) + 1) * 4 <= static_cast<uint64_t>(meta->capacity) * 3)
        return true;
    uint32_t capacity = meta->capacity ? meta->capacity : 16;
    while ((static_cast<uint64_t>(meta->count) + 1) * 2 > capacity) {
        if (capacity >= kMaxCapacity) return false;
        capacity *= 2;
    }
    auto** slots = static_cast<_ZKMETAFIELD**>(
        ZKMEM_NewEx(meta->descr, static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(void*)), 0));
    if (!slots) return false;
    for (_ZKMETAFIELD* f = meta->first; f; f = f->next)
        placeInIndex(slots, capacity, f);
    if (meta->slots) ZKMEM_Delete(meta->descr, meta->slots);
    meta->slots = slots;
    meta->capacity = capacity;
    meta->used = static_cast<uint32_t>(meta->count);
    return true;
}

_ZKMETAFIELD* addField(_ZKMETA* meta, const char* key, uint32_t type, int64_t length, bool withValue) {
    if (!meta || !validKey(key) || length < 0) return nullptr;
    const size_t keyLen = std::strlen(key);
    const uint64_t hash = hashKey(key);
    if (findSlot(meta, key, hash)) return nullptr;
    if (meta->count == std::numeric_limits<int>::max() || !reserveOne(meta)) return nullptr;

    // One block: the record, the key with its zero byte, the value at a 16-byte offset.
    const int64_t keyOffset = static_cast<int64_t>(sizeof(_ZKMETAFIELD));
    const int64_t dataOffset = (keyOffset + static_cast<int64_t>(keyLen) + 1 + 15) & ~int64_t{15};
    if (length > std::numeric_limits<int64_t>::max() - dataOffset) return nullptr;
    auto* block = static_cast<uint8_t*>(ZKMEM_NewEx(meta->descr, dataOffset + length, 0));
    if (!block) return nullptr;
    auto* field = reinterpret_cast<_ZKMETAFIELD*>(block);
    field->key = reinterpret_cast<char*>(block + keyOffset);
    std::memcpy(field->key, key, keyLen + 1);
    field->hash = hash;
    field->type = type;
    field->length = withValue ? length : 0;
    field->data = withValue ? block + dataOffset : nullptr;

    field->prev = meta->last;
    field->next = nullptr;
    if (meta->last)
        meta->last->next = field;
    else
        meta->first = field;
    meta->last = field;
    const uint32_t before = meta->used;
    const uint32_t mask = meta->capacity - 1;
    uint32_t i = static_cast<uint32_t>(hash) & mask;
    while (meta->slots[i] && meta->slots[i] != &g_tombstone)
        i = (i + 1) & mask;
    if (!meta->slots[i]) meta->used = before + 1;
    meta->slots[i] = field;
    ++meta->count;
    return field;
}

void unlinkAndFree(_ZKMETA* meta, _ZKMETAFIELD** slot) {
    _ZKMETAFIELD* field = *slot;
    *slot = &g_tombstone;
    if (field->prev)
        field->prev->next = field->next;
    else
        meta->first = field->next;
    if (field->next)
        field->next->prev = field->prev;
    else
        meta->last = field->prev;
    --meta->count;
    ZKMEM_Delete(meta->descr, field);
}

void clearAll(_ZKMETA* meta) {
    for (_ZKMETAFIELD* f = meta->first; f;) {
        _ZKMETAFIELD* next = f->next;
        ZKMEM_Delete(meta->descr, f);
        f = next;
    }
    meta->first = meta->last = nullptr;
    meta->count = 0;
    if (meta->slots) std::memset(meta->slots, 0, sizeof(void*) * meta->capacity);
    meta->used = 0;
}

bool startsWith(const char* key, const char* prefix, size_t prefixLen) {
    return std::strncmp(key, prefix, prefixLen) == 0;
}

} // namespace

extern "C" {

_ZKMETA* ZKMETA_CreateMetaData(_ZKMEMDESCR* descr) {
    if (!descr) return nullptr;
    auto* meta = static_cast<_ZKMETA*>(ZKMEM_NewEx(descr, sizeof(_ZKMETA), 0));
    if (!meta) return nullptr;
    meta->descr = descr;
    return meta;
}

ReturnStatus ZKMETA_DestroyMetaData(_ZKMETA* meta) {
    if (!meta) return 0;
    clearAll(meta);
    _ZKMEMDESCR* descr = meta->descr;
    if (meta->slots) ZKMEM_Delete(descr, meta->slots);
    ZKMEM_Delete(descr, meta);
    return 1;
}

_ZKMETAFIELD* ZKMETA_CreateField(_ZKMETA* meta, const char* key, uint32_t type) {
    return addField(meta, key, type, 0, false);
}

_ZKMETAFIELD* ZKMETA_CreateVectorField(_ZKMETA* meta, const char* key, uint32_t type, int64_t length) {
    return addField(meta, key, type, length, true);
}

_ZKMETAFIELD* ZKMETA_GetField(const _ZKMETA* meta, const char* key) {
    if (!meta || !validKey(key)) return nullptr;
    _ZKMETAFIELD** slot = findSlot(meta, key, hashKey(key));
    return slot ? *slot : nullptr;
}

bool ZKMETA_ContainsField(const _ZKMETA* meta, const char* key) {
    return ZKMETA_GetField(meta, key) != nullptr;
}

ReturnStatus ZKMETA_DeleteField(_ZKMETA* meta, const char* key) {
    if (!meta || !validKey(key)) return 0;
    _ZKMETAFIELD** slot = findSlot(meta, key, hashKey(key));
    if (!slot) return 0;
    unlinkAndFree(meta, slot);
    return 1;
}

const char* ZKMETA_FieldKey(const _ZKMETAFIELD* field) {
    return field ? field->key : nullptr;
}

uint32_t ZKMETA_FieldType(const _ZKMETAFIELD* field) {
    return field ? field->type : 0;
}

int64_t ZKMETA_FieldLength(const _ZKMETAFIELD* field) {
    return field ? field->length : -1;
}

void* ZKMETA_FieldData(const _ZKMETAFIELD* field) {
    return field ? field->data : nullptr;
}

int ZKMETA_NumFields(const _ZKMETA* meta) {
    return meta ? meta->count : -1;
}

int ZKMETA_GetFields(const _ZKMETA* meta, const char** keys, int capacity) {
    if (!meta || !keys || capacity <= 0) return 0;
    int n = 0;
    for (const _ZKMETAFIELD* f = meta->first; f && n < capacity; f = f->next)
        keys[n++] = f->key;
    return n;
}

int ZKMETA_CountFieldsStartingBy(const _ZKMETA* meta, const char* prefix) {
    if (!meta || !prefix) return 0;
    const size_t len = std::strlen(prefix);
    int n = 0;
    for (const _ZKMETAFIELD* f = meta->first; f; f = f->next)
        if (startsWith(f->key, prefix, len)) ++n;
    return n;
}

int ZKMETA_GetFieldsStartingBy(const _ZKMETA* meta, const char* prefix, const char** keys, int capacity) {
    if (!meta || !prefix || !keys || capacity <= 0) return 0;
    const size_t len = std::strlen(prefix);
    int n = 0;
    for (const _ZKMETAFIELD* f = meta->first; f && n < capacity; f = f->next)
        if (startsWith(f->key, prefix, len)) keys[n++] = f->key;
    return n;
}

ReturnStatus ZKMETA_MergeMetaData(_ZKMETA* dst, const _ZKMETA* src) {
    if (!dst || !src) return 0;
    if (dst == src) return 1;
    for (const _ZKMETAFIELD* f = src->first; f; f = f->next) {
        if (_ZKMETAFIELD** slot = findSlot(dst, f->key, f->hash)) unlinkAndFree(dst, slot);
        _ZKMETAFIELD* copy = addField(dst, f->key, f->type, f->length, f->data != nullptr);
        if (!copy) return 0;
        if (f->length > 0) std::memcpy(copy->data, f->data, static_cast<size_t>(f->length));
    }
    return 1;
}

ReturnStatus ZKMETA_CopyMetaData(const _ZKMETA* src, _ZKMETA* dst) {
    if (!dst || !src) return 0;
    if (dst == src) return 1;
    clearAll(dst);
    return ZKMETA_MergeMetaData(dst, src);
}

} // extern "C"
