// Images that cannot be loaded (a missing file, a file that is not an image) are reported once per
// file and run. The loaders try a missing image again on every request, and the map scene asks
// again after every transfer and reset, so each attempt would otherwise open another popup that
// waits for a key; the game keeps drawing without the image either way.
//
// Every loader of images (the image cache, the loose divided images, mask images, picture images)
// and the reports that follow a failed load (a panorama or fog that lost its image, an inline image
// of message text) note the failure here first and report only on the first note.
#pragma once

#include <string>

// What a report says about the file: the failed load itself, or what the failure means to the
// panorama, the fog or a message text that named the image.
enum class ImageFailureReport : int { Load, Panorama, Fog, InlineText };

// The file a path names, as the game's case-insensitive file lookup finds it: "\" and "/" alike,
// repeated separators and "." taken away, ".." applied, ASCII letters folded to lower case.
std::string ImageFailureKey(const std::string& path);

// True the first time a failure of the file at `path` is noted for that report (the caller then
// reports it); false afterwards, so that the file is not reported again this run.
bool FirstImageFailure(const std::string& path, ImageFailureReport report = ImageFailureReport::Load);

// Forgets the reported files, so that each one still failing is reported once more: the test-play
// data reload calls it, since the author may just have added, fixed or broken files.
void ForgetImageFailures();
