/*
 * Holds the storage of the one log shared by all coordinates.
 */
#include "map/grid_coordinate.h"

constinit GridCoordinateWriteLog GridCoordinateWrites;
