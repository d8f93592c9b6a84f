# The desktop icons: one PNG for each size, of that size, with an alpha
# channel whose corners are clear (the icon is round on a transparent
# background), each drawn at its own size rather than enlarged from a smaller
# one, and a scalable SVG.
# -DICONS=<dir> -DSIZES=<sizes, comma-separated> -DMAGICK=<ImageMagick's convert>
string(REPLACE "," ";" SIZES "${SIZES}")
foreach(size ${SIZES})
  set(png ${ICONS}/morvek_${size}.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no icon of ${size} pixels: ${png}")
  endif()
  # The header: width and height (4 bytes each) at byte 16, then the bit
  # depth and the colour type (6: red, green, blue and alpha).
  file(READ ${png} header OFFSET 16 LIMIT 10 HEX)
  string(SUBSTRING "${header}" 0 8 w)
  string(SUBSTRING "${header}" 8 8 h)
  string(SUBSTRING "${header}" 18 2 type)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT w EQUAL size OR NOT h EQUAL size OR NOT type STREQUAL "06")
    message(FATAL_ERROR "${png}: ${w}x${h} of colour type ${type}, not ${size}x${size} RGBA")
  endif()
  execute_process(COMMAND ${MAGICK} ${png} -alpha extract -format "%[fx:p{0,0}+p{w-1,0}+p{0,h-1}+p{w-1,h-1}]" info:
    OUTPUT_VARIABLE corners RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT corners EQUAL 0)
    message(FATAL_ERROR "${png}: the corners are not transparent (${corners})")
  endif()
endforeach()
# An icon enlarged from the one half its size is that one with each pixel
# repeated in a 2x2 block; an icon drawn at its size is not.
list(LENGTH SIZES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 1 ${last})
  math(EXPR j "${i} - 1")
  list(GET SIZES ${i} big)
  list(GET SIZES ${j} small)
  math(EXPR double "${small} * 2")
  if(NOT big EQUAL double)
    continue()
  endif()
  execute_process(COMMAND ${MAGICK} ${ICONS}/morvek_${small}.png -sample 200% ${ICONS}/morvek_${big}.png
      -metric AE -compare -format "%[distortion]" info:
    OUTPUT_VARIABLE difference RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR difference EQUAL 0)
    message(FATAL_ERROR "morvek_${big}.png is the ${small}-pixel icon enlarged (${difference} pixels differ)")
  endif()
endforeach()
file(READ ${ICONS}/morvek.svg svg)
if(NOT svg MATCHES "^<\\?xml[^\n]*\n<svg [^>]*viewBox=\"0 0 256 256\"" OR NOT svg MATCHES "</svg>\n$")
  message(FATAL_ERROR "morvek.svg is not a whole SVG picture")
endif()
message(STATUS "icons of ${SIZES} pixels and the scalable one checked")
