#include "engine/scene/FaceBlocks.h"

#include <cstddef>

#include "engine/scene/KVFace.h"
#include "kit/KitMutex.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VANTREL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VANTREL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VANTREL_POISON(p, n) ((void)(p), (void)(n))
#define VANTREL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace face_blocks {
namespace {

struct Block;

// One face's room, and the way back to its block. A free cell's room is poisoned for the address
// sanitizer, so a freed face is still caught when it is used.
struct Cell {
    Block* block;
    Cell* nextFree;
    alignas(KVFace) unsigned char room[sizeof(KVFace)];
};

struct Block {
    Block* prev = nullptr;  // among the blocks with a free cell
    Block* next = nullptr;
    Cell* free = nullptr;   // cells given back
    std::size_t live = 0;   // cells handed out
    std::size_t fresh = 0;  // cells never handed out: cells[fresh] on
    Cell cells[kFacesPerBlock];

    bool full() const { return !free && fresh == kFacesPerBlock; }
};

class Pool {
public:
    void* take() {
        KitMutexLock guard(lock_);
        Block* b = open_;
        if (!b) {
            b = new Block;
            VANTREL_POISON(b->cells, sizeof b->cells);
            link(b);
            ++blocks_;
        }
        Cell* c;
        if (b->free) {
            c = b->free;
            b->free = c->nextFree;
        } else {
            c = &b->cells[b->fresh++];
            VANTREL_UNPOISON(c, offsetof(Cell, room));
            c->block = b;
        }
        ++b->live;
        if (b->full()) unlink(b);
        VANTREL_UNPOISON(c->room, sizeof c->room);
        return c->room;
    }

    void give(void* p) {
        Cell* c = reinterpret_cast<Cell*>(static_cast<unsigned char*>(p) - offsetof(Cell, room));
        KitMutexLock guard(lock_);
        Block* b = c->block;
        const bool wasFull = b->full();
        VANTREL_POISON(c->room, sizeof c->room);
        c->nextFree = b->free;
        b->free = c;
        if (--b->live == 0) {
            if (!wasFull) unlink(b);
            VANTREL_UNPOISON(b->cells, sizeof b->cells);
            delete b;
            --blocks_;
        } else if (wasFull) {
            link(b);
        }
    }

    std::size_t blocks() {
        KitMutexLock guard(lock_);
        return blocks_;
    }

private:
    void link(Block* b) {
        b->prev = nullptr;
        b->next = open_;
        if (open_) open_->prev = b;
        open_ = b;
    }
    void unlink(Block* b) {
        if (b->prev)
            b->prev->next = b->next;
        else
            open_ = b->next;
        if (b->next) b->next->prev = b->prev;
        b->prev = b->next = nullptr;
    }

    KitMutex lock_;
    Block* open_ = nullptr;  // blocks with a free cell, the latest first
    std::size_t blocks_ = 0;
};

// Made on first use and never destroyed: faces may be freed while the program ends.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

void* take() { return pool().take(); }

void give(void* p) {
    if (p) pool().give(p);
}

std::size_t blocksInUse() { return pool().blocks(); }

}  // namespace face_blocks
