#pragma once

// The shared interface kit in one include, for screens that use much of it.

#include "shell/calculator/calc_engine.h"
#include "shell/calculator/simple_calculator.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/kit/image_source.h"
#include "shell/kit/input_decoration.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/period_selector.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/app_theme.h"
#include "shell/theme/colors.h"
#include "shell/theme/page_transition.h"
#include "shell/theme/responsive.h"
