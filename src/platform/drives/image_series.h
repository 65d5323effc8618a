#pragma once
// A drive's image path as the user wrote it: one image, or a numbered series of images
// ("disks/disk%02d.img": disk01.img, disk02.img, ...). The number is a printf-style %d or %0Nd
// (N from 1 to 9), counted from 1; %% stands for a plain %.

#include <string>
#include <string_view>

struct ImagePattern {
  bool valid = true;      // false: two numbers, a bad width or a % that is neither: no image
  bool numbered = false;  // a series: the images are before + number + after
  std::string before;     // the whole path of one image; of a series, the part before the number
  std::string after;      // of a series, the part after the number
  int width = 0;          // of a series, the least count of digits (zero-padded); 0 for %d
};

ImagePattern parseImagePattern(std::string_view path);

// The image numbered `number` of a series.
std::string seriesImagePath(const ImagePattern& pattern, unsigned number);
// `path` is an image of the series: the part between before and after a number as
// seriesImagePath writes it.
bool isSeriesImage(const ImagePattern& pattern, std::string_view path);
