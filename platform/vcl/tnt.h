// The wide-text control names. Every control of this layer carries wide
// (UTF-16) texts already, so each wide-text name is the same class.
#pragma once

#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

using TTntForm = TForm;
using TTntLabel = TLabel;
using TTntButton = TButton;
using TTntCheckBox = TCheckBox;
using TTntEdit = TEdit;
using TTntGroupBox = TGroupBox;
using TTntPanel = TPanel;
using TTntToolBar = TToolBar;
using TTntToolButton = TToolButton;
using TTntRichEdit = TRichEdit;

}  // namespace vcl
