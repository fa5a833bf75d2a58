// Object library anchor: the compiled-in bitmaps are added to this target.
