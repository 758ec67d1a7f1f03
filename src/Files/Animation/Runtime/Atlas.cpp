// Atlas: reads atlas text into pages and regions, binding each page through the program's texture callback.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The most numbers one "key: a, b, c, d" line holds.
constexpr int kMaxLineNumbers = 4;

// Strips spaces, tabs and carriage returns from both ends without copying: the result still points
// into the caller's text. The '\r' matters because lines are cut at '\n' alone, so text with
// "\r\n" endings leaves one on each line.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Reads up to kMaxLineNumbers comma-separated integers; returns how many were read.
int ReadInts(std::string_view value, int* out)
{
    int count = 0;
    // The count limit protects out, which callers size to kMaxLineNumbers; a fifth number is
    // ignored. A part that is not a number reads as 0 yet still counts.
    while (count < kMaxLineNumbers && !value.empty()) {
        size_t comma = value.find(',');
        std::string_view part = Trim(value.substr(0, comma));
        // A view has no terminator, but strtol needs one, so the part goes through a zeroed
        // buffer. At most 31 characters are copied, which leaves the last byte as the terminator.
        char buffer[32] = {};
        std::memcpy(buffer, part.data(), part.size() < sizeof buffer - 1 ? part.size() : sizeof buffer - 1);
        out[count++] = static_cast<int>(std::strtol(buffer, nullptr, 10));
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return count;
}

// Joins dir and name into a new string the caller must release with Sp_Free. A slash is added only
// when dir is non-empty and does not end in one: "ui" and "a.png" give length 2 + 1 + 5 = 8 and
// "ui/a.png". A null dir gives the name alone.
char* PagePath(const char* dir, std::string_view name)
{
    size_t dirLength = dir != nullptr ? std::strlen(dir) : 0;
    bool needsSeparator = dirLength > 0 && dir[dirLength - 1] != '/' && dir[dirLength - 1] != '\\';
    size_t length = dirLength + (needsSeparator ? 1 : 0) + name.size();
    char* path = static_cast<char*>(Sp_Alloc(length + 1, __FILE__, __LINE__));
    if (dirLength > 0)
        std::memcpy(path, dir, dirLength);
    if (needsSeparator)
        path[dirLength] = '/';
    std::memcpy(path + length - name.size(), name.data(), name.size());
    path[length] = 0;
    return path;
}

// Turns the region's pixel rectangle into fractions of the page, so the page size must be final by
// now; a size that is not positive divides by 1 instead.
void SetRegionUVs(spAtlasRegion* region)
{
    const spAtlasPage* page = region->page;
    float w = page->width > 0 ? static_cast<float>(page->width) : 1.0f;
    float h = page->height > 0 ? static_cast<float>(page->height) : 1.0f;
    bool rotated = region->degrees == 90;
    region->u = region->x / w;
    region->v = region->y / h;
    // A region turned by 90 degrees covers height pixels across and width pixels down. On a 256 by
    // 128 page, x 64, y 32, width 32, height 16 gives u2 = 80 / 256 = 0.3125 and v2 = 64 / 128 =
    // 0.5.
    region->u2 = (region->x + (rotated ? region->height : region->width)) / w;
    region->v2 = (region->y + (rotated ? region->width : region->height)) / h;
}

void ReadPageKey(spAtlasPage* page, std::string_view key, std::string_view value)
{
    int numbers[kMaxLineNumbers] = {};
    if (key == "size" && ReadInts(value, numbers) == 2) {
        page->width = numbers[0];
        page->height = numbers[1];
    } else if (key == "pma") {
        page->pma = value == "true" ? 1 : 0;
    }
}

// Stores one "key: value" line in the region. A key whose number count does not fit is ignored and
// leaves the fields as they were, as are unknown keys.
void ReadRegionKey(spAtlasRegion* region, std::string_view key, std::string_view value)
{
    int n[kMaxLineNumbers] = {};
    int count = ReadInts(value, n);
    if (key == "xy" && count == 2) {
        region->x = n[0], region->y = n[1];
    } else if (key == "size" && count == 2) {
        region->width = n[0], region->height = n[1];
    } else if (key == "bounds" && count == 4) {
        region->x = n[0], region->y = n[1], region->width = n[2], region->height = n[3];
    } else if (key == "orig" && count == 2) {
        region->originalWidth = n[0], region->originalHeight = n[1];
    } else if (key == "offset" && count == 2) {
        region->offsetX = n[0], region->offsetY = n[1];
    } else if (key == "offsets" && count == 4) {
        // One line carries what "offset" and "orig" give separately: "1, 2, 30, 40" sets offset
        // (1, 2) and original size 30 by 40.
        region->offsetX = n[0], region->offsetY = n[1], region->originalWidth = n[2], region->originalHeight = n[3];
    } else if (key == "rotate") {
        // The value may be a word or an angle: "true" is 90, "false" is 0, and otherwise the
        // number already parsed into n[0] is taken.
        region->degrees = value == "true" ? 90 : (value == "false" ? 0 : n[0]);
    } else if (key == "index" && count == 1) {
        region->index = n[0];
    }
}

} // namespace

extern "C" {

// Copies the name but does not add the page to the atlas's list; linking it there is left to the
// caller.
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name)
{
    spAtlasPage* page = SP_NEW(spAtlasPage);
    page->atlas = atlas;
    page->name = Sp_StrDup(name);
    return page;
}

spAtlasRegion* spAtlasRegion_create(void)
{
    spAtlasRegion* region = SP_NEW(spAtlasRegion);
    // Zeroed memory would read as index 0, so -1 marks a region whose text gives no index.
    region->index = -1;
    return region;
}

// Walks the text line by line. A line without a colon is a name: it opens a page when none is
// open, otherwise a region of the open page. Lines with a colon fill the open region, or the page
// while it has no region yet. Null text or a length that is not positive gives an atlas without
// pages.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject)
{
    spAtlas* atlas = SP_NEW(spAtlas);
    // Set before any page is bound, so the texture callback can reach it through page->atlas.
    atlas->rendererObject = rendererObject;
    std::string_view rest(text != nullptr ? text : "", text != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
    spAtlasPage* page = nullptr;
    // Each tail points at the link to fill next, so appending keeps file order without walking the
    // list and the first item needs no special case.
    spAtlasPage** pageTail = &atlas->pages;
    spAtlasRegion* region = nullptr;
    spAtlasRegion** regionTail = &atlas->regions;
    bool pageBound = true;
    // The page's header is complete when its first region or its end is met: bind it then, so
    // region coordinates use the size the callback leaves.
    auto bindPage = [&] {
        if (pageBound)
            return;
        pageBound = true;
        char* path = PagePath(dir, page->name);
        // The path is freed as soon as the callback returns, so the callback must not keep the
        // pointer.
        _spAtlasPage_createTexture(page, path);
        Sp_Free(path);
    };
    auto finishRegion = [&] {
        if (region != nullptr) {
            // Without an original size the region counts as untrimmed, so its packed size stands
            // in. This waits until all its keys are read, since "size" or "bounds" may come in any
            // order.
            if (region->originalWidth == 0 && region->originalHeight == 0)
                region->originalWidth = region->width, region->originalHeight = region->height;
            SetRegionUVs(region);
        }
        region = nullptr;
    };
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty()) { // a blank line ends the page
            finishRegion();
            if (page != nullptr)
                bindPage();
            page = nullptr;
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            finishRegion();
            if (page == nullptr) {
                page = SP_NEW(spAtlasPage);
                page->atlas = atlas;
                page->name = Sp_StrNDup(line.data(), line.size());
                *pageTail = page;
                pageTail = &page->next;
                pageBound = false;
            } else {
                // Bind before the region exists: only the first region of a page triggers it, and
                // the page size is then settled for each region's UVs.
                bindPage();
                region = spAtlasRegion_create();
                region->name = Sp_StrNDup(line.data(), line.size());
                region->page = page;
                *regionTail = region;
                regionTail = &region->next;
            }
            continue;
        }
        std::string_view key = Trim(line.substr(0, colon));
        std::string_view value = Trim(line.substr(colon + 1));
        if (region != nullptr) {
            ReadRegionKey(region, key, value);
            continue;
        }
        if (page == nullptr)
            continue; // atlas-wide header lines carry nothing the runtime uses
        ReadPageKey(page, key, value);
    }
    // The text may end without a blank line, so the last region and a page without regions still
    // need finishing here.
    finishRegion();
    if (page != nullptr)
        bindPage();
    return atlas;
}

// Frees pages, then regions, reading each next pointer before its node goes. Attachments made by
// the loader keep region pointers in rendererObject, so these dangle afterwards.
void spAtlas_dispose(spAtlas* self)
{
    if (self == nullptr)
        return;
    for (spAtlasPage* page = self->pages; page != nullptr;) {
        spAtlasPage* next = page->next;
        // Runs while the page and its name are still intact, so the callback can use both.
        _spAtlasPage_disposeTexture(page);
        Sp_Free(const_cast<char*>(page->name));
        Sp_Free(page);
        page = next;
    }
    for (spAtlasRegion* region = self->regions; region != nullptr;) {
        spAtlasRegion* next = region->next;
        Sp_Free(const_cast<char*>(region->name));
        Sp_Free(region);
        region = next;
    }
    Sp_Free(self);
}

// A linear, case-sensitive search in file order; when several regions share a name, the first one
// wins.
spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name)
{
    if (self == nullptr || name == nullptr)
        return nullptr;
    for (spAtlasRegion* region = self->regions; region != nullptr; region = region->next)
        if (std::strcmp(region->name, name) == 0)
            return region;
    return nullptr;
}

} // extern "C"
