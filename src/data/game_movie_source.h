// Movie files read in pieces through the game's file access, so that a movie packed in an
// archive streams from it like a plain one (the platform layer's movies read through this).
#pragma once

#include <memory>
#include <string>

#include "platform/movie.h"

// Opens a game file for a movie; null when it does not exist.
std::unique_ptr<platform::MovieSource> OpenGameMovieSource(const std::string& path);
