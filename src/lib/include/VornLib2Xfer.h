// Configuration-page and firmware-transfer entry points.
#pragma once
