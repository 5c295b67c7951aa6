// The party as the game's records count it: the player and up to five followers.
#pragma once

// Followers walking behind the player.
inline constexpr int kFollowerCount = 5;
