# Draws every picture, palette, frame file and the font into the data
# directory whenever the generator changes.
set(MORVEK_ART_FILES
  title.pcx hiscore.pcx defeat.pcx victory.pcx bgr.pcx blood.pcx hero.pal morvek.pal
  man0.frm axe0.frm axe1.frm axe2.frm mdeath.frm morvek0.frm morvek1.frm morvek2.frm
  death.frm chunks.frm text.frm)
list(TRANSFORM MORVEK_ART_FILES PREPEND ${MORVEK_DATA_DIR}/ OUTPUT_VARIABLE MORVEK_ART_OUTPUTS)
add_custom_command(
  OUTPUT ${MORVEK_ART_OUTPUTS}
  COMMAND make_art ${MORVEK_DATA_DIR}
  DEPENDS make_art
  COMMENT "Drawing the art into ${MORVEK_DATA_DIR}"
  VERBATIM)
add_custom_target(art ALL DEPENDS ${MORVEK_ART_OUTPUTS})

# contact_sheet renders all of it to PNG for review: `ninja contact_sheet_png`.
add_custom_target(contact_sheet_png
  COMMAND contact_sheet ${MORVEK_DATA_DIR} ${CMAKE_BINARY_DIR}/contact_sheet
  DEPENDS art contact_sheet
  COMMENT "Rendering the art to ${CMAKE_BINARY_DIR}/contact_sheet"
  VERBATIM)
