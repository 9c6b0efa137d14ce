#!/usr/bin/python3
"""Writes a random-weight merged decoder with the shapes of the 360M rewording model, for the
rewording benchmark only (never kept: bench/run writes it into a temporary folder).

32 layers, hidden 960, 15 query heads and 5 key-value heads of 64, MLP 2560, vocabulary 49152, the
projections and the output head as 4-bit MatMulNBits (blocks of 32) as in the q4 export. It has
the inputs and outputs of the real export: input_ids, attention_mask, position_ids and
past_key_values.{i}.key/.value [1, 5, past, 64] in; logits [1, n, 49152] and present.{i}.* out.
Attention is plain grouped-query attention over the whole cache with the mask as a bias (no
rotary embedding; positions enter through a learned table). Ids beyond the vocabulary wrap around,
so a tokenizer with a larger vocabulary can drive it.
"""
import argparse

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

LAYERS, HIDDEN, HEADS, KV_HEADS, HEAD_SIZE, MLP, VOCAB, POSITIONS = 32, 960, 15, 5, 64, 2560, 49152, 2048
BLOCK = 32


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--layers", type=int, default=LAYERS)
    args = parser.parse_args()
    rng = np.random.default_rng(360)
    nodes, inits = [], []

    def init(name, array):
        inits.append(numpy_helper.from_array(array, name))
        return name

    def const(name, values, dtype=np.int64):
        return init(name, np.array(values, dtype=dtype))

    def node(op, inputs, output, domain=None, **attrs):
        nodes.append(helper.make_node(op, inputs, [output], domain=domain, **attrs))
        return output

    def linear(name, x, k, n):
        blocks = (k + BLOCK - 1) // BLOCK
        weight = init(name + ".qweight", rng.integers(0, 256, size=(n, blocks, BLOCK // 2), dtype=np.uint8))
        scales = init(name + ".scales", (rng.random(n * blocks, dtype=np.float32) * 0.02 / np.sqrt(k)).astype(np.float32))
        return node("MatMulNBits", [x, weight, scales], name + ".out", domain="com.microsoft", K=k, N=n, bits=4,
                    block_size=BLOCK)

    def rms_norm(name, x):
        square = node("Mul", [x, x], name + ".sq")
        mean = node("ReduceMean", [square], name + ".mean", axes=[-1], keepdims=1)
        shifted = node("Add", [mean, const(name + ".eps", [1e-5], np.float32)], name + ".shift")
        root = node("Sqrt", [shifted], name + ".root")
        normed = node("Div", [x, root], name + ".normed")
        return node("Mul", [normed, init(name + ".weight", np.ones(HIDDEN, dtype=np.float32))], name + ".out")

    ids = node("Mod", ["input_ids", const("vocab", [VOCAB])], "ids_in_vocab")
    positions = node("Mod", ["position_ids", const("positions", [POSITIONS])], "positions_in_table")
    embedded = node("Gather", [init("embed", (rng.standard_normal((VOCAB, HIDDEN), dtype=np.float32) * 0.02)), ids],
                    "embedded")
    placed = node("Gather", [init("pos_embed", (rng.standard_normal((POSITIONS, HIDDEN), dtype=np.float32) * 0.02)),
                             positions], "placed")
    x = node("Add", [embedded, placed], "x0")
    mask_f = node("Cast", ["attention_mask"], "mask_f", to=TensorProto.FLOAT)
    masked_out = node("Sub", [const("one_f", [1.0], np.float32), mask_f], "masked_out")
    mask_bias_flat = node("Mul", [masked_out, const("minus_big", [-1e9], np.float32)], "mask_bias_flat")
    mask_bias = node("Reshape", [mask_bias_flat, const("mask_shape", [1, 1, 1, -1])], "mask_bias")
    const("q_shape", [1, -1, HEADS, HEAD_SIZE])
    const("kv_shape", [1, -1, KV_HEADS, HEAD_SIZE])
    const("group", [1, 1, HEADS // KV_HEADS, 1, 1])
    const("grouped_shape", [1, HEADS, -1, HEAD_SIZE])
    const("hidden_shape", [1, -1, HIDDEN])
    const("scale", [1.0 / np.sqrt(HEAD_SIZE)], np.float32)

    inputs = [
        helper.make_tensor_value_info("input_ids", TensorProto.INT64, [1, "new"]),
        helper.make_tensor_value_info("attention_mask", TensorProto.INT64, [1, "total"]),
        helper.make_tensor_value_info("position_ids", TensorProto.INT64, [1, "new"]),
    ]
    outputs = [helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, "new", VOCAB])]
    for i in range(args.layers):
        p = f"layers.{i}"
        h = rms_norm(p + ".attn_norm", x)
        q = node("Transpose", [node("Reshape", [linear(p + ".q", h, HIDDEN, HIDDEN), "q_shape"], p + ".q4d")],
                 p + ".qt", perm=[0, 2, 1, 3])
        grouped = {}
        for kind in ("key", "value"):
            fresh = linear(f"{p}.{kind[0]}", h, HIDDEN, KV_HEADS * HEAD_SIZE)
            fresh = node("Transpose", [node("Reshape", [fresh, "kv_shape"], f"{p}.{kind}4d")], f"{p}.{kind}t",
                         perm=[0, 2, 1, 3])
            past = f"past_key_values.{i}.{kind}"
            inputs.append(helper.make_tensor_value_info(past, TensorProto.FLOAT, [1, KV_HEADS, "past", HEAD_SIZE]))
            present = node("Concat", [past, fresh], f"present.{i}.{kind}", axis=2)
            outputs.append(helper.make_tensor_value_info(present, TensorProto.FLOAT,
                                                         [1, KV_HEADS, "past_and_new", HEAD_SIZE]))
            widened = node("Expand", [node("Unsqueeze", [present, const(f"{p}.{kind}.axis", [2])], f"{p}.{kind}5d"),
                                      "group"], f"{p}.{kind}x")
            grouped[kind] = node("Reshape", [widened, "grouped_shape"], f"{p}.{kind}g")
        keys_t = node("Transpose", [grouped["key"]], p + ".kT", perm=[0, 1, 3, 2])
        scores = node("Mul", [node("MatMul", [q, keys_t], p + ".qk"), "scale"], p + ".scaled")
        weights = node("Softmax", [node("Add", [scores, mask_bias], p + ".biased")], p + ".weights", axis=-1)
        attended = node("MatMul", [weights, grouped["value"]], p + ".attended")
        merged = node("Reshape", [node("Transpose", [attended], p + ".at", perm=[0, 2, 1, 3]), "hidden_shape"],
                      p + ".merged")
        x = node("Add", [x, linear(p + ".o", merged, HIDDEN, HIDDEN)], p + ".x_attn")
        h = rms_norm(p + ".mlp_norm", x)
        gate = linear(p + ".gate", h, HIDDEN, MLP)
        activated = node("Mul", [gate, node("Sigmoid", [gate], p + ".sig")], p + ".silu")
        product = node("Mul", [activated, linear(p + ".up", h, HIDDEN, MLP)], p + ".prod")
        x = node("Add", [x, linear(p + ".down", product, MLP, HIDDEN)], p + ".x_mlp")
    final = rms_norm("final_norm", x)
    nodes.append(helper.make_node("Identity", [linear("lm_head", final, HIDDEN, VOCAB)], ["logits"]))

    graph = helper.make_graph(nodes, "bench_merged_decoder", inputs, outputs, initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13), helper.make_opsetid("com.microsoft", 1)],
                              producer_name="zarvi-bench")
    model.ir_version = 8
    onnx.save(model, args.output)


if __name__ == "__main__":
    main()
