#!/usr/bin/env python3
"""Writes the demo proposals' CSV files (input of build/mkproposal), deterministically.

usage: make_demo_csv.py OUTDIR

da12305.csv  a school building as the agency hands it over: three budgets, no prices yet,
             agency BDI rates 25.00 (works), 18.50 (installations) and 12.00 (supply),
             the contractor's rate still 0.
db20412.csv  paving and drainage of a neighbourhood, already priced by the contractor:
             four budgets, equivalent rates below the agency's.
Each has one line marked deleted (a line the agency struck out)."""
import random, sys

# category, description, unit, price in reais, agency rate group (0 works, 1 installations, 2 supply)
ITEMS = [
    ("01", "PLACA DE OBRA EM CHAPA GALVANIZADA", "M2", 412.35, 0),
    ("01", "BARRACAO DE OBRA EM CHAPA DE MADEIRA", "M2", 318.90, 0),
    ("01", "LOCACAO DA OBRA COM GABARITO DE MADEIRA", "M2", 12.47, 0),
    ("01", "LIMPEZA MECANIZADA DO TERRENO", "M2", 3.18, 0),
    ("01", "MOBILIZACAO E DESMOBILIZACAO", "VB", 18450.00, 0),
    ("02", "ESCAVACAO MANUAL DE VALA ATE 1,5 M", "M3", 61.22, 0),
    ("02", "ESCAVACAO MECANIZADA EM MATERIAL DE 1A CAT", "M3", 9.84, 0),
    ("02", "ATERRO COMPACTADO COM SOQUETE", "M3", 48.75, 0),
    ("02", "REATERRO DE VALA COM COMPACTACAO", "M3", 37.10, 0),
    ("02", "TRANSPORTE DE MATERIAL DE BOTA-FORA", "TXKM", 1.92, 0),
    ("03", "CONCRETO MAGRO PARA LASTRO", "M3", 512.60, 0),
    ("03", "ESTACA A TRADO D=30 CM", "M", 88.40, 0),
    ("03", "FORMA DE TABUA PARA FUNDACAO", "M2", 96.33, 0),
    ("03", "ARMACAO EM ACO CA-50 D=10 MM", "KG", 14.86, 0),
    ("04", "CONCRETO FCK 25 MPA LANCADO E ADENSADO", "M3", 689.15, 0),
    ("04", "FORMA DE CHAPA COMPENSADA PLASTIFICADA", "M2", 121.70, 0),
    ("04", "ARMACAO EM ACO CA-60 D=5 MM", "KG", 16.02, 0),
    ("04", "LAJE PRE-MOLDADA H=12 CM", "M2", 142.58, 0),
    ("05", "ALVENARIA DE BLOCO CERAMICO 9X19X19", "M2", 78.94, 0),
    ("05", "VERGA E CONTRAVERGA PRE-MOLDADA", "M", 41.30, 0),
    ("06", "ESTRUTURA DE MADEIRA PARA TELHADO", "M2", 98.12, 0),
    ("06", "TELHA CERAMICA TIPO COLONIAL", "M2", 64.55, 0),
    ("06", "RUFO EM CHAPA GALVANIZADA", "M", 52.80, 0),
    ("07", "CHAPISCO EM PAREDE", "M2", 5.91, 0),
    ("07", "EMBOCO DE ARGAMASSA 1:2:8", "M2", 31.46, 0),
    ("07", "REVESTIMENTO CERAMICO 20X20 CM", "M2", 72.18, 0),
    ("08", "CONTRAPISO DE ARGAMASSA E=4 CM", "M2", 39.77, 0),
    ("08", "PISO CERAMICO PEI 4 45X45 CM", "M2", 68.40, 0),
    ("08", "RODAPE CERAMICO H=7 CM", "M", 14.25, 0),
    ("09", "PORTA DE MADEIRA 0,80X2,10 M COMPLETA", "UN", 1185.60, 2),
    ("09", "JANELA DE ALUMINIO DE CORRER", "M2", 612.35, 2),
    ("09", "GRADE DE FERRO EM BARRA CHATA", "M2", 389.90, 2),
    ("10", "TUBO PVC SOLDAVEL 25 MM", "M", 11.84, 1),
    ("10", "TUBO PVC ESGOTO 100 MM", "M", 36.92, 1),
    ("10", "REGISTRO DE GAVETA 3/4", "UN", 98.47, 1),
    ("10", "VASO SANITARIO COM CAIXA ACOPLADA", "UN", 742.10, 2),
    ("10", "CAIXA D'AGUA DE POLIETILENO 1000 L", "UN", 895.00, 2),
    ("11", "ELETRODUTO PVC FLEXIVEL 25 MM", "M", 9.36, 1),
    ("11", "CABO DE COBRE FLEXIVEL 2,5 MM2", "M", 4.12, 1),
    ("11", "TOMADA 2P+T 10 A COMPLETA", "UN", 38.65, 1),
    ("11", "LUMINARIA LED DE SOBREPOR 36 W", "UN", 214.90, 2),
    ("11", "QUADRO DE DISTRIBUICAO 24 DISJUNTORES", "UN", 1320.45, 2),
    ("12", "PINTURA LATEX ACRILICA DUAS DEMAOS", "M2", 18.73, 0),
    ("12", "PINTURA ESMALTE EM ESQUADRIA", "M2", 27.64, 0),
    ("13", "BASE DE BRITA GRADUADA COMPACTADA", "M3", 182.30, 0),
    ("13", "IMPRIMACAO COM ASFALTO DILUIDO", "M2", 6.48, 0),
    ("13", "CONCRETO BETUMINOSO USINADO A QUENTE", "T", 612.90, 0),
    ("13", "MEIO-FIO DE CONCRETO PRE-MOLDADO", "M", 58.20, 0),
    ("13", "PASSEIO EM CONCRETO E=7 CM", "M2", 71.15, 0),
    ("14", "TUBO DE CONCRETO ARMADO D=60 CM", "M", 298.45, 2),
    ("14", "BOCA DE LOBO SIMPLES", "UN", 1840.00, 0),
    ("14", "POCO DE VISITA D=1,20 M", "UN", 3975.30, 0),
    ("14", "SARJETA DE CONCRETO", "M", 44.60, 0),
    ("15", "LIMPEZA FINAL DA OBRA", "M2", 4.35, 0),
    ("15", "CAMINHAO BASCULANTE 10 M3", "H", 186.40, 0),
]

QUANTITY = {"M2": (20, 2400), "M3": (4, 650), "M": (12, 1800), "UN": (1, 48), "KG": (150, 14000),
            "T": (12, 380), "H": (8, 320), "VB": (1, 1), "TXKM": (500, 24000)}


def code(index):
    """NN.NNN.NNNN-N, the category first and a check digit last."""
    cat = ITEMS[index][0]
    digits = f"{cat}{100 + 7 * index:03d}{(1000 + 37 * index) % 10000:04d}"
    check = sum(int(d) for d in digits) % 10
    return f"{cat}.{digits[2:5]}.{digits[5:9]}-{check}"


def quantity(rnd, unit):
    lo, hi = QUANTITY[unit]
    if lo == hi:
        return f"{lo:.2f}"
    return f"{rnd.uniform(lo, hi):.2f}"


def lines(rnd, budget, categories, per_category):
    """One budget: a few items of each of its categories, in category order."""
    out = []
    for cat in categories:
        pool = [i for i, it in enumerate(ITEMS) if it[0] == cat]
        # Items may repeat within a budget (the same service in two places of the work).
        k = rnd.randint(*per_category)
        picks = rnd.sample(pool, min(k, len(pool))) + [rnd.choice(pool) for _ in range(k - len(pool))]
        out += sorted(picks, key=lambda i: (i, rnd.random()))
    return [(budget, f"{n + 1:04d}", i) for n, i in enumerate(out)]


def write(path, rows, rates, equivalents, priced, deleted_at):
    with open(path, "w") as f:
        f.write("ORCAMENTO,NORDEM,COMPOSICAO,UNIDADE,QUANTIDADE,VALOR,BDI,BDIN,DESCRICAO\n")
        rnd = random.Random(path)
        for n, (budget, nordem, i) in enumerate(rows):
            cat, desc, unit, price, group = ITEMS[i]
            mark = "*" if n == deleted_at else ""
            valor = f"{price:.2f}" if priced else "0"
            bdin = equivalents[group] if priced else "0"
            f.write(f"{mark}{budget},{nordem},{code(i)},{unit},{quantity(rnd, unit)},{valor},"
                    f"{rates[group]},{bdin},\"{desc}\"\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    rnd = random.Random(12305)
    building = ["01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "15"]
    rows = (lines(rnd, "A12301", building, (7, 11)) + lines(rnd, "A12302", building, (6, 10)) +
            lines(rnd, "A12303", ["01", "02", "13", "14", "15"], (6, 12)))
    write(f"{out}/da12305.csv", rows, ["25.00", "18.50", "12.00"], None, False, 17)
    rnd = random.Random(20412)
    paving = ["01", "02", "11", "13", "14", "15"]
    rows = []
    for b in ("B20401", "B20402", "B20403", "B20404"):
        rows += lines(rnd, b, paving, (8, 13))
    write(f"{out}/db20412.csv", rows, ["27.35", "20.00", "15.00"], ["24.90", "18.00", "12.50"], True, 41)


if __name__ == "__main__":
    main()
